// node mclc.js ROOT BASE_URL [CONCURRENCY]: a fresh install of 1.20.1 by
// minecraft-launcher-core from the mirror at BASE_URL into ROOT. It downloads
// only inside its launch, so the launch is given a java that answers -version
// and starts nothing; the run ends when the launch returns. It has no
// verifying install path: a file present on disk is kept, and a downloaded one
// is not checked against its SHA-1. Without CONCURRENCY the library's default
// number of connections is used.
const path = require('path')
const { Client } = require('minecraft-launcher-core')

const [root, base, concurrency] = process.argv.slice(2)
const client = new Client()
let failed = null
client.on('debug', (line) => { if (/Failed/.test(line)) failed = line })
client.launch({
  root,
  version: { number: '1.20.1', type: 'release' },
  memory: { max: '1G', min: '512M' },
  javaPath: path.join(__dirname, 'fake-java'),
  authorization: { access_token: '0', client_token: '0', uuid: '0', name: 'bench', user_properties: '{}', meta: { type: 'msa' } },
  overrides: { ...(concurrency ? { maxSockets: Number(concurrency) } : {}), url: { meta: base, resource: base } }
}).then((child) => {
  if (failed) console.error(failed)
  if (child) child.on('error', () => {})
  process.exitCode = failed ? 1 : 0
}, (error) => {
  console.error(error)
  process.exitCode = 1
})
