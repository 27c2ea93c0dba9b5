// node xmcl.js ROOT BASE_URL: a fresh install of 1.20.1 (version JSON, client
// jar, libraries, asset index, asset objects) by @xmcl/installer from the
// mirror at BASE_URL into ROOT, with the library's own download runtime.
require('./xmcl-shims')
const { MinecraftFolder, Version } = require('@xmcl/core')
const installer = require('@xmcl/installer')

async function main () {
  const [root, base] = process.argv.slice(2)
  const folder = MinecraftFolder.from(root)
  const download = installer.createFileTransferInstallDownload({ maxConcurrency: 24 })
  const list = await installer.getVersionList({ remote: `${base}/mc/game/version_manifest_v2.json` })
  const meta = list.versions.find((v) => v.id === '1.20.1')
  await download([installer.resolveMinecraftVersionJsonInstallFile(meta, folder)])
  const version = await Version.parse(root, '1.20.1')
  const jar = installer.resolveMinecraftJarInstallFile(version)
  await download([
    ...(jar ? [jar] : []),
    ...installer.resolveLibraryInstallFiles(version.libraries, folder),
    ...installer.resolveAssetMetadataInstallFiles(version, folder)
  ])
  await download(await installer.resolveAssetObjectInstallFiles(version, folder, { assetsHost: base }))
}

main().catch((error) => {
  console.error(error)
  process.exitCode = 1
})
