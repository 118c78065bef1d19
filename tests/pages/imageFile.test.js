import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isCompleteImage } from '../../pages/assets/imageFile.js';

const bytes = (...parts) => Uint8Array.from(parts.flat());
const png = (...body) =>
  bytes([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], [0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52], ...body);
const iend = [0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82];
// Start, an EXIF thumbnail with its own scan and end, the main picture's scan.
const jpegHead = [0xff, 0xd8, 0xff, 0xe1, 0, 8, 0xff, 0xda, 1, 2, 0xff, 0xd9, 0xff, 0xdb, 0, 4, 9, 9, 0xff, 0xda, 0, 2];
const riff = (size, length) => {
  const b = new Uint8Array(length);
  b.set([0x52, 0x49, 0x46, 0x46, size & 255, size >> 8, 0, 0, 0x57, 0x45, 0x42, 0x50]);
  return b;
};

test('a picture file is complete only with its end marks; unknown kinds pass to the decoder', () => {
  const cases = [
    ['png with IEND', png([1, 2, 3], iend), true],
    ['png with bytes after IEND', png(iend, [0, 0, 7]), true],
    ['png cut in its data', png([1, 2, 3, 4, 5]), false],
    ['png cut inside IEND', png(iend.slice(0, 9)), false],
    ['jpeg ending after the main scan', bytes(jpegHead, [5, 0xff, 0x00, 6], [0xff, 0xd9]), true],
    ['jpeg padded with zeros', bytes(jpegHead, [5, 6], [0xff, 0xd9, 0, 0]), true],
    ['jpeg cut in the main scan (thumbnail end only)', bytes(jpegHead, [5, 0xff, 0x00, 6]), false],
    ['jpeg without any scan', bytes([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0xff, 0xd9]), false],
    ['gif with its trailer', bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 2, 0x3b]), true],
    ['gif cut', bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 2]), false],
    ['webp as long as it says', riff(20, 28), true],
    ['webp shorter than it says', riff(20, 27), false],
    ['bmp as long as it says', bytes([0x42, 0x4d, 8, 0, 0, 0, 0, 0]), true],
    ['bmp shorter than it says', bytes([0x42, 0x4d, 9, 0, 0, 0, 0, 0]), false],
    ['unknown kind', bytes([1, 2, 3]), true],
    ['empty', bytes([]), true],
  ];
  for (const [name, file, complete] of cases) assert.equal(isCompleteImage(file), complete, name);
});
