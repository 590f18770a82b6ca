#!/bin/bash
# Builds the default character models (make model).
#
# Round 0 trains on rendered glyphs and on the objects the segmentation finds
# in rendered scenes while the previous models read them; each later round
# harvests again with the models of the round before, so that the patterns
# follow the road the segmentation takes with a model that reads. The last
# round's networks are exported with the library's writers and checked on the
# held-back patterns, then copied into data/models/.
#
#   build_model.sh BUILD_DIR [OUT_DIR]
# Environment: MODEL_ROUNDS (2), MODEL_SCENES (scenes per round, 1600),
# MODEL_GLYPHS (glyph rounds, 60), MODEL_EPOCHS (20), MODEL_SEED (1).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
OUT=${2:-data/models}
ROUNDS=${MODEL_ROUNDS:-2}
SCENES=${MODEL_SCENES:-1600}
GLYPHS=${MODEL_GLYPHS:-60}
EPOCHS=${MODEL_EPOCHS:-20}
SEED=${MODEL_SEED:-1}
PY=/usr/bin/python3
HARVEST="$BUILD/tools/model/model_harvest"
EXPORT="$BUILD/tools/model/model_export"
for tool in "$HARVEST" "$EXPORT"; do
  [ -x "$tool" ] || { echo "build_model.sh: $tool not built" >&2; exit 1; }
done
"$PY" -c "import torch, numpy" 2>/dev/null || {
  echo "build_model.sh: $PY needs python3-torch and python3-numpy" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zor-model.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The configuration the harvest reads with: the shipped one, with the models
# of the previous round (the placeholder, which reads nothing, at first), so
# that the result depends on the seed alone. It reads with the network the
# shipped configuration names (its weight file's name among the exported ones).
SHIPPED_WEIGHT=$(basename "$(sed -n 's/^Weight_OCR_FileName *= *//p' data/zorlpr.ini | tr -d '\r')")
case "$SHIPPED_WEIGHT" in
  ocr.cnn|ocr_fc.txt) ;;
  *) echo "build_model.sh: data/zorlpr.ini names $SHIPPED_WEIGHT, which the builder does not write" >&2; exit 1 ;;
esac
ini_with_models() {
  local models=$1 out=$2
  local weight=data/models/placeholder_fc.txt map=data/models/placeholder_map.txt
  if [ -n "$models" ]; then weight=$models/$SHIPPED_WEIGHT; map=$models/ocr_map.txt; fi
  sed -e "s#^Weight_OCR_FileName *=.*#Weight_OCR_FileName = $weight#" \
      -e "s#^Map_OCR_FileName *=.*#Map_OCR_FileName = $map#" \
      -e "s#^Weight_OCRprov_FileName *=.*#Weight_OCRprov_FileName =#" \
      -e "s#^Map_OCRprov_FileName *=.*#Map_OCRprov_FileName =#" data/zorlpr.ini > "$out"
}

"$HARVEST" --no-scenes --glyphs "$GLYPHS" --seeds "$SEED-$SEED" --out "$WORK/glyphs.bin"
models=""
for ((round = 0; round < ROUNDS; round++)); do
  dir="$WORK/round$round"
  mkdir -p "$dir/models"
  ini_with_models "$models" "$dir/harvest.ini"
  first=$((SEED * 1000000 + round * SCENES))
  echo "== round $round: harvest of scenes $first..$((first + SCENES - 1))"
  "$HARVEST" --ini "$dir/harvest.ini" --seeds "$first-$((first + SCENES - 1))" --out "$dir/scenes.bin"
  samples=("$WORK/glyphs.bin")
  for ((r = 0; r <= round; r++)); do samples+=("$WORK/round$r/scenes.bin"); done
  echo "== round $round: training"
  "$PY" tools/model/train.py "${samples[@]}" --out "$dir" --epochs "$EPOCHS" --seed "$SEED" | grep -v "^  epoch"
  "$EXPORT" --from "$dir" --to "$dir/models"
  models="$dir/models"
done
mkdir -p "$OUT"
cp "$models/ocr.cnn" "$models/ocr_fc.txt" "$models/ocr_map.txt" "$OUT/"
echo "build_model.sh: models written to $OUT"
