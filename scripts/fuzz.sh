#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs each for a number of inputs (default 1000000):
#   scripts/fuzz.sh [runs] [target...]
# Targets: textparsers_fuzz, registry_fuzz, dictionary_values_fuzz, dictionary_xml_fuzz,
# connparams_fuzz, criteria_fuzz, xmltabledata_fuzz, tablelists_fuzz, personalityfile_fuzz (all when
# none is named).
# KT_FUZZ_JOBS=N (default 1) spreads each target's run over N worker processes, libFuzzer's fork
# mode, which stops when the workers together have run the given number of inputs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
for pkg in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
    break
  fi
done

runs="${1:-1000000}"
jobs="${KT_FUZZ_JOBS:-1}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: KT_FUZZ_JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 2
fi
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(textparsers_fuzz registry_fuzz dictionary_values_fuzz dictionary_xml_fuzz connparams_fuzz criteria_fuzz xmltabledata_fuzz tablelists_fuzz personalityfile_fuzz)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKT_BUILD_FUZZERS=ON -DKT_SANITIZE=ON \
  -DKT_BUILD_TESTS=OFF -DKT_BUILD_BENCHMARKS=OFF >/dev/null
ninja -C build-fuzz "${targets[@]}"

for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus-$target"
  mkdir -p "$corpus"
  case "$target" in
    textparsers_fuzz) options=(); seeds=(fuzz/textparsers_seeds) ;;
    registry_fuzz) options=(-max_len=4096); seeds=(fuzz/registry_seeds) ;;
    connparams_fuzz) options=(-max_len=2048); seeds=(fuzz/connparams_seeds) ;;
    dictionary_values_fuzz) options=(-max_len=256); seeds=(fuzz/dictionary_values_seeds) ;;
    criteria_fuzz) options=(-dict=fuzz/criteria.dict); seeds=(fuzz/criteria_seeds) ;;
    xmltabledata_fuzz) options=(-max_len=4096 -dict=fuzz/xmltabledata.dict)
                       seeds=(fuzz/xmltabledata_seeds) ;;
    tablelists_fuzz) options=(-max_len=2048); seeds=(fuzz/tablelists_seeds) ;;
    personalityfile_fuzz) options=(-max_len=4096 -dict=fuzz/personalityfile.dict)
                          seeds=(fuzz/personalityfile_seeds) ;;
    dictionary_xml_fuzz) options=(-max_len=6000 -dict=fuzz/dictionary_xml.dict)
                         seeds=(fuzz/dictionary_xml_seeds samples/data) ;;
    *) options=(); seeds=() ;;
  esac
  echo "== $target: $runs inputs in $jobs process(es)"
  # New inputs go to the first directory, the build's own corpus; the seed folders stay as they are.
  "build-fuzz/bin/$target" -runs="$runs" "${parallel[@]}" -print_final_stats=1 "${options[@]}" \
    "$corpus" "${seeds[@]}"
done
