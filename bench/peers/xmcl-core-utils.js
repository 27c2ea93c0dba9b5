// The helpers @xmcl/installer imports from "@xmcl/core/utils".
const { createHash } = require('crypto')
const { createReadStream } = require('fs')
const { access } = require('fs/promises')

async function exists (file) {
  try { await access(file); return true } catch { return false }
}

function checksum (target, algorithm) {
  return new Promise((resolve, reject) => {
    const hash = createHash(algorithm)
    createReadStream(target).on('error', reject).on('data', (d) => hash.update(d)).on('end', () => resolve(hash.digest('hex')))
  })
}

async function validateSha1 (target, hash, strict = false) {
  if (!await exists(target)) return false
  if (!hash) return !strict
  return await checksum(target, 'sha1') === hash
}

function isNotNull (v) { return v !== undefined && v !== null }

module.exports = { exists, checksum, validateSha1, isNotNull }
