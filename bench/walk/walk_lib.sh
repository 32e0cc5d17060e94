# Shell helpers for walking the installed suite by hand under Xvfb against the installed
# controller double, with xdotool and ImageMagick: source it, then e.g.
#   settings "$WALK/data-tcp" 41731          # Korvel's settings: a TCP channel to the double
#   dbl tcp --generation 4 --tcp 41731        # the double; its log, time-stamped, in $WALK/tcp.log
#   korvel k1 "$WALK/data-tcp" project.PJW    # a Korvel with its own HOME and runtime folder
#   press '^KORVEL' F5; waitbox load 30; shot after_load
# The double's pid is in $WALK/<name>.pid (kill -STOP/-CONT/-9 it), its control lines go
# to the fifo $WALK/<name>.in ("input 0 1").
: "${WALK:=/tmp/walk}" "${PREFIX:=/tmp/walk-prefix}" "${DISPLAY:=:57}"
export DISPLAY
SCRIPTFILE=${SCRIPTFILE:-$(dirname "${BASH_SOURCE[0]}")/../../build/tools/scriptfile}
mkdir -p "$WALK/shots"
now() { date +%s.%N | cut -c1-14; }
# settings <data root> <tcp port, 0 for the serial port 1> [serial device]
settings() {
  local root=$1 port=$2 dev=$3
  mkdir -p "$root"
  "$SCRIPTFILE" decode "$PREFIX/lib/korvel/KORVEL0416.hsf" "$root/settings.ini"
  sed -i -e 's/^M_STATION=.*/M_STATION=1/' -e 's/^M_SCP_CONFIG_FILE=.*/M_SCP_CONFIG_FILE=WALK.PSF/' "$root/settings.ini"
  [ -n "$dev" ] && printf '\n[SERIAL_DEVICES]\nCOM1=%s\n' "$dev" >> "$root/settings.ini"
  if [ "$port" != 0 ]; then
    printf '[CHANNEL_00]\nIP=127.0.0.1\nPORT=%s\nUDP=0\nBROADCAST=0\n[PLC_ID]\n001=0\n[PC_PORT_SESSION]\npcpsTCP=1\npcpsPort=1\npcpsBaud=9600\n' "$port" > "$root/WALK.PSF"
  else
    printf '[PC_PORT_SESSION]\npcpsTCP=0\npcpsPort=1\npcpsBaud=9600\n' > "$root/WALK.PSF"
  fi
  "$SCRIPTFILE" encode "$root/settings.ini" "$root/KORVEL0416.hsf"
}
# dbl <name> <scp_double options...>
dbl() {
  local name=$1; shift
  rm -f "$WALK/$name.in"; mkfifo "$WALK/$name.in"
  ( exec 3<>"$WALK/$name.in"
    exec "$PREFIX/bin/scp_double" "$@" <&3 \
      > >(perl -MTime::HiRes=time -ne '$|=1; printf "%.3f %s", time, $_' >> "$WALK/$name.log") 2>&1 ) &
  echo $! > "$WALK/$name.pid"
  sleep 0.5
}
# korvel <tag> <data root> [arguments...]
korvel() {
  local tag=$1 root=$2; shift 2
  mkdir -p "$WALK/home-$tag" "$WALK/run-$tag"; chmod 700 "$WALK/run-$tag"
  HOME=$WALK/home-$tag XDG_RUNTIME_DIR=$WALK/run-$tag KORVEL_DATA_ROOT=$root LANG=pt_BR.UTF-8 \
    setsid "$PREFIX/bin/korvel" "$@" > "$WALK/korvel-$tag.out" 2>&1 &
  echo $! > "$WALK/korvel-$tag.pid"
}
shot() { import -window root "$WALK/shots/$1.png"; echo "$(now) shot $1"; }
wins() { xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do echo "$w $(xdotool getwindowname "$w") $(xdotool getwindowgeometry "$w" | tr '\n' ' ')"; done; }
wid() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1; }
# press <title regex> <keys...>: activates the window and types the keys
press() { local w; w=$(wid "$1"); shift; [ -z "$w" ] && { echo "no window"; return 1; }; xdotool windowactivate --sync "$w" 2>/dev/null; xdotool key --delay 80 "$@"; }
# waitbox <shot name> <seconds>: waits for a box titled "Korvel" and shoots the screen
waitbox() { local end=$(( $(date +%s) + $2 )); while [ "$(date +%s)" -lt $end ]; do [ -n "$(wid '^Korvel$')" ] && { sleep 0.5; shot "$1"; return 0; }; sleep 0.3; done; return 1; }
# monitor <name> <seconds>: a screenshot whenever the screen changes, named by its time
monitor() {
  local dir=$WALK/mon/$1 end=$(( $(date +%s) + $2 )) last= t h
  mkdir -p "$dir"
  while [ "$(date +%s)" -lt $end ]; do
    t=$(now); import -window root "$dir/cur.png" 2>/dev/null
    h=$(convert "$dir/cur.png" -depth 8 rgb:- | md5sum | cut -c1-8)
    [ "$h" != "$last" ] && { cp "$dir/cur.png" "$dir/$t.png"; echo "$t $h" >> "$dir/index"; last=$h; }
    sleep 0.2
  done
}
