/*
 * Compares the main instance's `mods` folder with a freshly fetched manifest: the loaded instance
 * supplies the paths and versions the fetch needs, the manifest feeds the scan, and the first
 * failure is returned.
 */
#include "minecraft/modpack/state_command.hpp"

#include "minecraft/instance/main_instance.hpp"
#include "minecraft/modpack/local_state.hpp"
#include "minecraft/modpack/manifest.hpp"
#include "result/try.hpp"

namespace quorvane::minecraft {

MinecraftResult<documents::ModpackState> check_main_instance_modpack_state(const Services& services) {
  TRY_ASSIGN(main, load_main_instance(services));
  const net::HttpClient client = services.http();
  TRY_ASSIGN(manifest, fetch_remote_modpack_manifest(services, client, main.paths, main.instance));
  return scan_mods_directory(main.paths, manifest, services.host);
}

}  // namespace quorvane::minecraft
