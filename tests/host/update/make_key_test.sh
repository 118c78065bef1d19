#!/bin/sh
# make-manifest --make-key: a private key only its owner can read, the build option printed,
# an existing key never written over, and a manifest signed with it that plain OpenSSL verifies
# over the bytes the README names.
set -eu
tool=$1
installer=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "make_key_test: $*" >&2; exit 1; }

line=$("$tool" --make-key "$dir" 2>/dev/null)
key=${line#-DMEWLIN_UPDATE_PUBLIC_KEY=}
[ "$line" != "$key" ] && [ ${#key} -eq 44 ] || fail "printed: $line"
[ "$(stat -c %a "$dir/mewlin-update.key")" = 600 ] || fail "the private key is readable by others"
[ "$(cat "$dir/mewlin-update.pub")" = "$key" ] || fail "the .pub file differs from the printed key"
[ "$(openssl pkey -in "$dir/mewlin-update.key" -pubout -outform DER | tail -c 32 | base64)" = "$key" ] ||
  fail "the printed key is not the private key's"

before=$(cat "$dir/mewlin-update.key")
if "$tool" --make-key "$dir" >/dev/null 2>&1; then fail "an existing key was written over"; fi
[ "$(cat "$dir/mewlin-update.key")" = "$before" ] || fail "the existing key changed"
"$tool" --make-key "$dir/second" >/dev/null 2>&1 && [ -f "$dir/second.key" ] || fail "no PREFIX.key"

"$tool" --version 2.0-rc.1 --key "$dir/mewlin-update.key" --url "$3/d/setup" "$installer" \
  > "$dir/latest" 2>/dev/null || fail "no manifest"
sha=$(sed -n 's/^  "sha256": "\(.*\)",$/\1/p' "$dir/latest")
sed -n 's/^  "signature": "\(.*\)"$/\1/p' "$dir/latest" | base64 -d > "$dir/sig"
printf 'mewlin-update-v1\n%s\n%s' 2.0-rc.1 "$sha" > "$dir/message"
openssl pkey -in "$dir/mewlin-update.key" -pubout -out "$dir/pub.pem"
openssl pkeyutl -verify -pubin -inkey "$dir/pub.pem" -rawin -in "$dir/message" \
  -sigfile "$dir/sig" >/dev/null || fail "OpenSSL does not verify the manifest's signature"
echo "make_key_test: ok"
