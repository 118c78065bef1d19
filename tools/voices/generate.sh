#!/usr/bin/env bash
# Generates the cats' voice clips, pages/voices/<voice>/lNNN.mp3, offline from lines.tsv:
# espeak-ng speaks each line, sox shapes it (pitch, tone colour, trimmed, normalised, 24 kHz
# mono) and lame encodes it as MPEG-2 Layer III at 48 kbit/s. The output is byte-for-byte
# repeatable, so regenerating without changes leaves the committed clips untouched.
#
#   tools/voices/generate.sh            all ten voices
#   tools/voices/generate.sh yunxi ...  only the named voices
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/pages/voices"
lines="$here/lines.tsv"

# --- tools ---------------------------------------------------------------------------------
packages=(espeak-ng sox lame)
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "voices: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
  as_root apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- the voices ----------------------------------------------------------------------------
# id | espeak voice+variant | pitch (-p, 0-99) | speed (-s, wpm) | intonation range | accent |
# sox pitch shift (cents) | sox tone colour
#
# Accents rewrite the pinyin: "tw" drops the retroflex initials and the erhua (Taiwan
# Mandarin), "ne" turns r- into y- (north-east), "sx" moves the tones the way Guanzhong speech
# does (1 low-falling, 3 falling, 4 high-level); "yue" reads the characters in Cantonese.
voices=(
  "xiaoxiao |cmn-latn-pinyin+f2     |58|150|high  |-  |0   |treble -3 4k"
  "yunxi    |cmn-latn-pinyin+Nguyen |55|170|high  |-  |200 |treble +3 3k"
  "xiaoyi   |cmn-latn-pinyin+f4     |66|190|x-high|-  |150 |treble +2 4k"
  "yunjian  |cmn-latn-pinyin+m7     |48|140|x-high|-  |0   |bass +4 150 treble -2 4k"
  "yunxia   |cmn-latn-pinyin+f5     |80|160|x-high|-  |450 |treble -2 5k"
  "yunyang  |cmn-latn-pinyin+m3     |60|165|x-high|-  |0   |treble +1 3k"
  "xiaobei  |cmn-latn-pinyin+f3     |55|195|x-high|ne |-50 |bass +2 200"
  "xiaoni   |cmn-latn-pinyin+f1     |62|185|high  |sx |100 |treble +3 3k"
  "hsiaochen|cmn-latn-pinyin+f5     |60|148|high  |tw |250 |treble -4 3k"
  "hiumaan  |yue+f4                 |58|155|high  |yue|80  |treble -2 4k"
)

# Rewrites one line's pinyin for an accent.
accent() {
  local kind=$1 text=$2
  case $kind in
    tw) sed -E 's/\b(z|c|s)h/\1/g; s/([a-z]+[1-5])r\b/\1/g' <<<"$text" ;;
    ne) sed -E 's/\br(en|i|ou|an|ang|u|ong)([1-5])/y\1\2/g; s/\byen/yin/g' <<<"$text" ;;
    sx) sed -E 's/([a-z])1(r?)\b/\1@\2/g; s/([a-z])4(r?)\b/\11\2/g; s/([a-z])3(r?)\b/\14\2/g; s/@/3/g' <<<"$text" ;;
    *) printf '%s\n' "$text" ;;
  esac
}

# --- the lines -----------------------------------------------------------------------------
# lines.tsv: id, text, pinyin with tone digits (tone sandhi of 一 and 不 written out, neutral
# tone 5), and the characters the Cantonese voice reads.
ids=() pinyins=() yues=()
while IFS=$'\t' read -r id _text pinyin yue; do
  [ "$id" = id ] && continue
  ids+=("$id") pinyins+=("$pinyin") yues+=("$yue")
done <"$lines"
# The clips are found by text at run time, so the table here must match the page's own.
if ! diff <(cut -f1,2 "$lines" | tail -n +2) \
  <(cd "$root" && node --input-type=module -e \
    "const { VoiceLineTable } = await import('./pages/assets/voice.js');
     for (const l of VoiceLineTable) console.log(l.id + '\t' + l.text);"); then
  echo "voices: tools/voices/lines.tsv does not match VoiceLineTable in pages/assets/voice.js" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

wanted=("$@")
known=" $(for row in "${voices[@]}"; do printf '%s ' "${row%%[ |]*}"; done)"
for w in "${wanted[@]}"; do
  [[ "$known" == *" $w "* ]] || { echo "voices: no voice '$w' (known:$known)" >&2; exit 1; }
done
for row in "${voices[@]}"; do
  IFS='|' read -r id engine pitch speed range kind cents colour <<<"$row"
  id=${id// /} engine=${engine// /} range=${range// /} kind=${kind// /} cents=${cents// /}
  if [ "${#wanted[@]}" -gt 0 ] && [[ " ${wanted[*]} " != *" $id "* ]]; then continue; fi
  mkdir -p "$out/$id"
  shift_fx=()
  [ "$cents" != 0 ] && shift_fx=(pitch "$cents")
  read -r -a colour_fx <<<"$colour"
  for i in "${!ids[@]}"; do
    if [ "$kind" = yue ]; then say=${yues[$i]}; else say=$(accent "$kind" "${pinyins[$i]}"); fi
    printf '<speak><prosody range="%s">%s</prosody></speak>' "$range" "$say" |
      espeak-ng -m -z -v "$engine" -p "$pitch" -s "$speed" -w "$work/raw.wav"
    # Trim both ends (silence, reverse, silence, reverse), then a short lead-in and tail so
    # the first and last syllables are not clipped by the player.
    sox -R -V1 "$work/raw.wav" -b 16 "$work/shaped.wav" \
      highpass 60 "${shift_fx[@]}" "${colour_fx[@]}" rate -v 24000 channels 1 \
      silence 1 0.01 -50d reverse silence 1 0.01 -50d reverse \
      gain -n -1 pad 0.04 0.12
    lame --quiet -m m --cbr -b 48 --resample 24 -q 2 "$work/shaped.wav" "$work/clip.mp3"
    mv "$work/clip.mp3" "$out/$id/${ids[$i]}.mp3"
  done
  echo "voices: $id done"
done
