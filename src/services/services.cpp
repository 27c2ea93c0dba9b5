/*
 * Reads the settings first, then builds the record from them; the HTTP factory captures its own
 * copy of the client settings, so it does not depend on the record staying in place.
 */
#include "services/services.hpp"

#include "platform/data_folders.hpp"

namespace quorvane {

Services build_services(std::shared_ptr<platform::ApplicationHandle> application) {
  Services services;
  services.settings = settings::load_settings();
  services.http = [client_settings = net::default_http_client_settings(services.settings.ca_bundle)] {
    return net::build_http_client(client_settings);
  };
  services.application_data_dir = platform::application_data_dir();
  services.user_temp_dir = platform::temp_dir();
  services.application = std::move(application);
  return services;
}

}  // namespace quorvane
