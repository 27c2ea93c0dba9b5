// The two URI schemes of the shared web context: the page's own origin,
// answered on the main thread from memory, and the asset scheme, whose files
// are read on a worker thread so that a slow disk or a large file never
// freezes the window. WebKit requests are finished on the main thread only.

#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <optional>

#include "diagnostics/diagnostic_line.hpp"
#include "platform/gtk_host_impl.hpp"
#include "platform/handover_queue.hpp"
#include "platform/main_thread.hpp"

namespace quorvane::platform {

namespace {

struct SchemeRoute {
  SchemeHandler handler;
  bool off_main_thread = false;
};

SchemeReply failed_request(std::string_view what) {
  SchemeReply reply;
  reply.status = 500;
  reply.content_type = "text/plain";
  reply.body = std::string(what);
  return reply;
}

SchemeReply answer(const SchemeHandler& handler, std::string_view uri) {
  try {
    return handler(uri);
  } catch (const std::exception& e) {
    return failed_request(e.what());
  } catch (...) {
    return failed_request("the request could not be answered");
  }
}

// Main thread only.
void finish_request(WebKitURISchemeRequest* request, const SchemeReply& reply) {
  GBytes* bytes = g_bytes_new(reply.body.data(), reply.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  if (!reply.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!reply.content_type.empty()) soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A request kept alive while a worker answers it; the last holder, normally
// the main-thread task that finishes it, lets it go.
struct HeldRequest {
  explicit HeldRequest(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;
  ~HeldRequest() { g_object_unref(request); }
  WebKitURISchemeRequest* request;
};

struct WorkerJob {
  std::shared_ptr<const SchemeRoute> route;
  std::shared_ptr<HeldRequest> held;
  std::string uri;
};

// The jobs wait in a hand-over queue; the toolkit's pool is only told that
// one more is there.
HandoverQueue<WorkerJob>& job_queue() {
  static auto* queue = new HandoverQueue<WorkerJob>;  // never freed: workers may outlive the statics
  return *queue;
}

void run_worker_job(gpointer, gpointer) {
  std::optional<WorkerJob> job = job_queue().take();
  if (!job) return;
  try {
    SchemeReply reply = answer(job->route->handler, job->uri);
    post_to_main_thread([held = std::move(job->held), reply = std::move(reply)] {
      finish_request(held->request, reply);
    });
  } catch (...) {
    diagnostics::write_diagnostic_line("[host] an asset request could not be answered");
  }
}

// A few threads for the whole process: enough for a page that shows many
// skins at once, without one thread per request.
GThreadPool* worker_pool() {
  static GThreadPool* pool = g_thread_pool_new(run_worker_job, nullptr, 4, FALSE, nullptr);
  return pool;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& route = *static_cast<std::shared_ptr<const SchemeRoute>*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!route->off_main_thread) return finish_request(request, answer(route->handler, uri));
  job_queue().push(WorkerJob{route, std::make_shared<HeldRequest>(request), std::move(uri)});
  // The pool takes no null item; any other value just means "one more job".
  static int one_more_job = 0;
  g_thread_pool_push(worker_pool(), &one_more_job, nullptr);
}

void free_route(gpointer data) { delete static_cast<std::shared_ptr<const SchemeRoute>*>(data); }

}  // namespace

void register_schemes(GtkHost::Impl& host) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(host.context);
  struct Scheme {
    const std::string& name;
    const SchemeHandler& handler;
    bool off_main_thread;
  };
  const Scheme schemes[] = {{host.options.page_scheme, host.options.serve_page, false},
                            {host.options.asset_scheme, host.options.serve_asset, true}};
  for (const auto& scheme : schemes) {
    if (scheme.name.empty() || !scheme.handler) continue;
    auto route = std::make_shared<const SchemeRoute>(SchemeRoute{scheme.handler, scheme.off_main_thread});
    webkit_web_context_register_uri_scheme(host.context, scheme.name.c_str(), on_scheme_request,
                                           new std::shared_ptr<const SchemeRoute>(std::move(route)), free_route);
    // Secure: the page needs crypto.subtle and local storage; CORS-enabled:
    // module scripts and images with crossorigin load from these schemes.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
  }
}

}  // namespace quorvane::platform
