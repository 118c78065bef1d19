// @ts-check
// Whether an image file holds all of its picture. The engine's decoder reports a cut-off file
// (a download that stopped, a copy that failed) as loaded, with its full size read from the
// header, and draws it blank or half drawn; the file's own end marks tell the truth.

/**
 * @param {Uint8Array} b
 * @param {number[]} sig
 * @param {number} [at]
 */
const startsWith = (b, sig, at = 0) => sig.every((v, i) => b[at + i] === v);

/** @param {Uint8Array} b @param {number} at */
const u32le = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

/**
 * The length without trailing zero bytes (some writers pad files).
 * @param {Uint8Array} b
 */
function trimmedLength(b) {
  let n = b.length;
  while (n > 0 && b[n - 1] === 0) n -= 1;
  return n;
}

/** @param {Uint8Array} b */
function pngComplete(b) {
  // The IEND chunk ends every PNG: its type followed by its fixed CRC.
  const iend = [0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82];
  for (let i = b.length - iend.length; i >= 8; i--) if (startsWith(b, iend, i)) return true;
  return false;
}

/** @param {Uint8Array} b */
function jpegComplete(b) {
  // The end-of-image mark must follow the last start-of-scan mark; a marker byte pair never
  // occurs inside the coded data, and a thumbnail's own marks come before the main picture's.
  let lastScan = -1;
  for (let i = 2; i + 1 < b.length; i++) if (b[i] === 0xff && b[i + 1] === 0xda) lastScan = i;
  if (lastScan < 0) return false;
  for (let i = lastScan + 2; i + 1 < b.length; i++) if (b[i] === 0xff && b[i + 1] === 0xd9) return true;
  return false;
}

/**
 * False only for a file of a known kind whose end is missing; kinds it does not know are left
 * to the decoder.
 * @param {Uint8Array} bytes
 */
export function isCompleteImage(bytes) {
  const b = bytes;
  if (startsWith(b, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return pngComplete(b);
  if (startsWith(b, [0xff, 0xd8, 0xff])) return jpegComplete(b);
  if (startsWith(b, [0x47, 0x49, 0x46, 0x38])) return b[trimmedLength(b) - 1] === 0x3b;
  if (startsWith(b, [0x52, 0x49, 0x46, 0x46]) && startsWith(b, [0x57, 0x45, 0x42, 0x50], 8)) {
    return b.length >= u32le(b, 4) + 8;
  }
  if (startsWith(b, [0x42, 0x4d]) && b.length >= 6) {
    const size = u32le(b, 2);
    return size === 0 || b.length >= size;
  }
  return true;
}
