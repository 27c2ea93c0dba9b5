// node xmcl.js ROOT BASE_URL [CONCURRENCY]: a fresh install of 1.20.1 (version
// JSON, client jar, libraries, asset index, asset objects) by @xmcl/installer
// from the mirror at BASE_URL into ROOT, through the library's own verifying
// install path: executeInstallManifest checks every file against its SHA-1
// (or size) before and after the download and retries what fails. Without
// CONCURRENCY the library's default number of transfers at once is used.
require('./xmcl-shims')
const { MinecraftFolder, Version } = require('@xmcl/core')
const installer = require('@xmcl/installer')

async function main () {
  const [root, base, concurrency] = process.argv.slice(2)
  const folder = MinecraftFolder.from(root)
  const runtime = installer.createDefaultNodeInstallRuntime(concurrency ? { maxConcurrency: Number(concurrency) } : {})
  const install = (id, files) =>
    installer.executeInstallManifest({ schemaVersion: 1, tasks: [{ id, type: 'files', files }] }, runtime)
  const list = await installer.getVersionList({ remote: `${base}/mc/game/version_manifest_v2.json` })
  const meta = list.versions.find((v) => v.id === '1.20.1')
  await install('version-json', [installer.resolveMinecraftVersionJsonInstallFile(meta, folder)])
  const version = await Version.parse(root, '1.20.1')
  const jar = installer.resolveMinecraftJarInstallFile(version)
  await install('jar-libraries-index', [
    ...(jar ? [jar] : []),
    ...installer.resolveLibraryInstallFiles(version.libraries, folder),
    ...installer.resolveAssetMetadataInstallFiles(version, folder)
  ])
  await install('asset-objects', await installer.resolveAssetObjectInstallFiles(version, folder, { assetsHost: base }))
}

main().catch((error) => {
  console.error(error)
  process.exitCode = 1
})
