#!/bin/sh
# Makes the detector's source signals: make_corpus.sh OUTDIR train|test
# OUTDIR/speech_NNN.raw: espeak-ng phrases (several voices, speeds, pitches),
# OUTDIR/babble_NNN.raw: other phrases the corpus mixes into babble,
# OUTDIR/noise_{white,pink,brown}.raw: sox noise (repeatable mode); the test
# set takes a later stretch of the same streams than the training set.
# All 16 kHz mono signed 16-bit raw. Both programs give the same bytes on
# every run; fit/vad_corpus.cpp mixes and labels them.
set -eu
out=$1
set=$2
mkdir -p "$out"
case $set in
train)
  voices="en-us en-gb en-gb-x-rp en-us+f3 en-gb+f4 en-us+m3 de fr-fr es en-gb-scotland+f2 it en-us+m7"
  trim="0 120"
  phrases="The quick brown fox jumps over the lazy dog.
Please hold the line while we connect your call.
We will start the meeting in five minutes.
Can everyone see my screen now?
The quarterly numbers look better than expected.
I think we should move the deadline to Friday.
Could you repeat the last question, please?
Our next speaker joins us from the north office.
Let me share the agenda before we begin.
The camera in room four is not working again.
Thank you all for coming this morning.
She sells sea shells by the sea shore.
Seven silver spoons were stolen from the kitchen.
Turn left at the second light and park behind the shop.
The weather will be cold and windy tomorrow.
How much wood would a woodchuck chuck?
One, two, three, four, five, six, seven, eight, nine, ten.
My phone number is five five five, one two three four.
Remember to mute your microphone when you are not speaking.
The budget review has been postponed until next week.
Good afternoon, this is the help desk, how can I help?
All passengers should now proceed to gate twelve.
Bright sunshine is expected across the whole region.
We lost the connection for a moment, sorry about that."
  babble="Nobody knows where the old bridge used to stand.
A large crowd gathered in front of the town hall.
He ordered coffee, toast and two boiled eggs.
The children played football until it got dark.
Several trains were cancelled because of the storm.
Prices at the market went up again this month."
  ;;
test)
  voices="en-gb-x-gbclan en-029 en-us+f5 de+f1 fr-fr+m2 en-us-nyc+f2 nl pt-br+m1"
  trim="120 60"
  phrases="Is the projector connected to the laptop on the desk?
The river flooded the lower fields after heavy rain.
Dinner will be served at half past seven in the hall.
Please send me the slides after the call.
Our team finished the release two days early.
Which version of the report should I print?
A small yellow bird sat on the window ledge."
  babble="The library closes early on public holidays.
Four hundred people signed the petition by noon.
Fresh bread is delivered to the shop every morning.
The museum opened a new gallery for modern art."
  ;;
*)
  echo "usage: $0 OUTDIR train|test" >&2
  exit 2
  ;;
esac
raw="-r 16000 -c 1 -b 16 -e signed -t raw"
n=0
for v in $voices; do
  speed=$((130 + (n * 17) % 60))
  pitch=$((30 + (n * 13) % 45))
  echo "$phrases" | while IFS= read -r line; do
    k=$(ls "$out" | grep -c '^speech_' || true)
    espeak-ng -v "$v" -s "$speed" -p "$pitch" -w "$out/tmp.wav" "$line"
    sox -R -D -q "$out/tmp.wav" $raw "$out/$(printf speech_%03d.raw "$k")" vol 0.7
  done
  n=$((n + 1))
done
n=0
for v in $voices; do
  echo "$babble" | while IFS= read -r line; do
    k=$(ls "$out" | grep -c '^babble_' || true)
    espeak-ng -v "$v" -s $((140 + n * 7)) -p $((35 + n * 5)) -w "$out/tmp.wav" "$line"
    sox -R -D -q "$out/tmp.wav" $raw "$out/$(printf babble_%03d.raw "$k")" vol 0.7
  done
  n=$((n + 1))
done
rm -f "$out/tmp.wav"
for c in white pink brown; do
  sox -R -D -q -n $raw "$out/noise_$c.raw" synth 180 ${c}noise trim $trim
done
