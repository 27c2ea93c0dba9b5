#pragma once
// A command row binds one domain operation. Everything else follows from the
// operation's signature:
//   R op([const Services& | const CommandContext&] [, Argument])
// - the argument decoder from `Argument` (absent: the command takes none;
//   std::optional<Record>: an absent key or null is none);
// - the error form from R: std::expected<T, std::string> is a text error,
//   std::expected<T, StorageErrorPayload> and std::expected<T,
//   MinecraftErrorPayload> their objects, `void` an operation that cannot fail;
// - the reply from T: null for void, else the value as compact JSON;
// - R may also be concurrency::Deferred<R2>, the rest of the operation, which
//   the dispatcher runs on a thread of its own: R2 gives the form and reply.
// The row still names its error form and argument key; both are checked
// against the operation when the table is compiled.

#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/command_arguments.hpp"
#include "app/command_errors.hpp"
#include "app/command_table.hpp"

namespace quorvane::app {
namespace binding {

template <class E>
struct ErrorFormOf;
template <>
struct ErrorFormOf<std::string> {
  static constexpr ErrorForm value = ErrorForm::Text;
};
template <>
struct ErrorFormOf<storage::StorageErrorPayload> {
  static constexpr ErrorForm value = ErrorForm::StorageError;
};
template <>
struct ErrorFormOf<minecraft::MinecraftErrorPayload> {
  static constexpr ErrorForm value = ErrorForm::MinecraftError;
};

template <class R>
struct ResultTraits {
  static_assert(std::is_void_v<R>, "an operation returns void or a std::expected");
  static constexpr ErrorForm form = ErrorForm::None;
};
template <class T, class E>
struct ResultTraits<std::expected<T, E>> {
  static constexpr ErrorForm form = ErrorFormOf<E>::value;
};
// An operation that gives back the rest of its work: the rest's result is the reply.
template <class R>
struct ResultTraits<concurrency::Deferred<R>> : ResultTraits<R> {};

template <class R>
struct IsDeferred : std::false_type {};
template <class R>
struct IsDeferred<concurrency::Deferred<R>> : std::true_type {};

template <class T>
struct OptionalArgument : std::false_type {};
template <class T>
struct OptionalArgument<std::optional<T>> : std::true_type {
  using Record = T;
};

template <class Wanted, class... Params>
struct FirstIs : std::false_type {};
template <class Wanted, class First, class... Rest>
struct FirstIs<Wanted, First, Rest...> : std::is_same<std::remove_cvref_t<First>, Wanted> {};

template <class F>
struct OperationTraits;

template <class R, class... Params>
struct OperationTraits<R (*)(Params...)> {
  using Result = R;
  using ParamList = std::tuple<std::remove_cvref_t<Params>...>;
  static constexpr bool takes_services = FirstIs<Services, Params...>::value;
  static constexpr bool takes_context = FirstIs<CommandContext, Params...>::value;
  static constexpr std::size_t argument_count = sizeof...(Params) - (takes_services || takes_context ? 1 : 0);
  static_assert(argument_count <= 1, "a command has at most one argument");
  static constexpr bool has_argument = argument_count == 1;
  static constexpr ErrorForm form = ResultTraits<R>::form;
};

template <class Traits>
struct ArgumentOf {
  using type = std::tuple_element_t<Traits::takes_services || Traits::takes_context ? 1 : 0, typename Traits::ParamList>;
};

template <class Argument>
ArgumentResult<Argument> decode(const CommandArgument& argument) {
  if constexpr (OptionalArgument<Argument>::value) {
    return decode_optional_argument<typename OptionalArgument<Argument>::Record>(argument);
  } else {
    return decode_argument<Argument>(argument);
  }
}

template <class R>
CommandReply reply_of(R&& outcome) {
  return reply_from(std::move(outcome));
}

template <auto Operation, class... Args>
HandlerOutcome call(const CommandCall& call, Args&&... args) {
  using Traits = OperationTraits<decltype(Operation)>;
  auto run = [&](auto&&... all) -> HandlerOutcome {
    if constexpr (std::is_void_v<typename Traits::Result>) {
      Operation(std::forward<decltype(all)>(all)...);
      return null_reply();
    } else if constexpr (IsDeferred<typename Traits::Result>::value) {
      return concurrency::Deferred<CommandReply>(
          [rest = Operation(std::forward<decltype(all)>(all)...)]() mutable { return reply_of(rest()); });
    } else {
      return reply_of(Operation(std::forward<decltype(all)>(all)...));
    }
  };
  if constexpr (Traits::takes_services) {
    return run(call.context.services, std::forward<Args>(args)...);
  } else if constexpr (Traits::takes_context) {
    return run(call.context, std::forward<Args>(args)...);
  } else {
    return run(std::forward<Args>(args)...);
  }
}

// The handler of a bound operation: decode the one argument (a failure is the
// reply and the operation does not run), run, encode.
template <auto Operation>
HandlerOutcome handle(const CommandCall& command_call) {
  using Traits = OperationTraits<decltype(Operation)>;
  if constexpr (Traits::has_argument) {
    auto argument = decode<typename ArgumentOf<Traits>::type>(command_call.argument());
    if (!argument) return error_value_from_text(argument.error());
    return call<Operation>(command_call, std::move(*argument));
  } else {
    return call<Operation>(command_call);
  }
}

}  // namespace binding

// One row of the table. Compilation fails when the row's error form or
// argument key does not match the operation.
template <auto Operation>
consteval CommandEntry bind_command(std::string_view name, CommandMode mode, ErrorForm form,
                                    std::string_view argument_key = {}) {
  using Traits = binding::OperationTraits<decltype(Operation)>;
  if (form != Traits::form) throw "the row's error form is not the one of its operation";
  if (argument_key.empty() == Traits::has_argument) throw "the row's argument key does not match its operation";
  return CommandEntry{name, mode, form, argument_key, &binding::handle<Operation>};
}

}  // namespace quorvane::app
