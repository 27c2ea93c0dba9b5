// What @xmcl/installer 6.3.4 needs to load on Node 20: Promise.withResolvers,
// the "@xmcl/core/utils" module its build still names, and the built entry of
// @xmcl/unzip (whose published package names its TypeScript source).
const Module = require('module')
const path = require('path')

if (!Promise.withResolvers) {
  Promise.withResolvers = function () {
    let resolve, reject
    const promise = new Promise((res, rej) => { resolve = res; reject = rej })
    return { promise, resolve, reject }
  }
}

const shims = {
  '@xmcl/core/utils': path.join(__dirname, 'xmcl-core-utils.js'),
  '@xmcl/unzip': require.resolve('@xmcl/unzip/dist/index.js', { paths: [path.join(__dirname, '..')] })
}
const resolve = Module._resolveFilename
Module._resolveFilename = function (request, ...rest) {
  if (shims[request]) return shims[request]
  return resolve.call(this, request, ...rest)
}
