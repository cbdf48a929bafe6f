# Station steps of libtarvo, run through its dispatch entry point.
# Needs PHONESIM (the phonesim program).
for words in "measure prox" "measure light" "measure sar" "dump sar"; do
  echo "== execute_cmd $words"
  "$PHONESIM" -- tarvo_dispatch $words
done
