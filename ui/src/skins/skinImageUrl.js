// Where a skin picture is loaded from: an address is used as it is (plain http
// on the texture host becomes https), a local file of the library goes
// through the asset protocol.
import { convertFileSrc } from '../bridge/index.js';
import { avatarSourceUrl } from '../components/avatarFace.js';

const ADDRESS = /^(http:\/\/|https:\/\/|data:|blob:|asset:|quorvane:)/i;

export function resolveSkinImageUrl(value) {
  if (!value) return null;
  if (ADDRESS.test(value)) return avatarSourceUrl(value);
  return convertFileSrc(value, 'asset');
}
