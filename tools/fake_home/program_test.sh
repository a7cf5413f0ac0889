#!/usr/bin/env bash
# The program lays out a home that shell scripts can point HOME at.
set -euo pipefail
prog=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

out=$("$prog" "$dir/home" --dayz-version 1.25.3.7 --persona "Zed" --steam-pid 4242)
[[ $out == "HOME=$dir/home" ]] || { echo "unexpected output: $out"; exit 1; }
[[ -L $dir/home/.steam/root ]] || { echo "no ~/.steam/root link"; exit 1; }
grep -q '"pid"[[:space:]]*"4242"' "$dir/home/.steam/registry.vdf" || { echo "no pid"; exit 1; }
grep -q '"PersonaName"[[:space:]]*"Zed"' "$dir/home/.local/share/Steam/config/loginusers.vdf" || { echo "no persona"; exit 1; }
[[ -f $dir/home/SteamLibrary/steamapps/common/DayZ/DayZ_x64.exe ]] || { echo "no DayZ"; exit 1; }
[[ -f $dir/home/SteamLibrary/steamapps/compatdata/221100/pfx/drive_c/users/steamuser/Documents/DayZ/DayZ.cfg ]] || { echo "no DayZ.cfg"; exit 1; }

"$prog" "$dir/sim" --steam-sim "$dir/sim/steam.json" >/dev/null
grep -q "\"library\": \"$dir/sim/SteamLibrary\"" "$dir/sim/steam.json" || { echo "no scenario library"; exit 1; }
grep -q '"title": "Code Lock"' "$dir/sim/steam.json" || { echo "no installed item in the scenario"; exit 1; }
grep -q 'name = "Code Lock";' "$dir/sim/SteamLibrary/steamapps/workshop/content/221100/1564026768/mod.cpp" || { echo "no mod.cpp"; exit 1; }

# A demo world: its installed mods in their versions, every mod in the scenario.
world=$(dirname "$0")/../demo_world/world.json
"$prog" "$dir/world" --world "$world" --steam-sim "$dir/world/steam.json" >/dev/null
acf=$dir/world/SteamLibrary/steamapps/workshop/appworkshop_221100.acf
grep -q '"latest_manifest"[[:space:]]*"5000000001735689600"' "$acf" || { echo "no newer Code Lock in the manifest"; exit 1; }
grep -q '"title": "Demo Vehicles"' "$dir/world/steam.json" || { echo "a world mod missing from the scenario"; exit 1; }
if printf '{"mods": [{"id": 1}]}' >"$dir/bad.json" && "$prog" "$dir/bad" --world "$dir/bad.json" 2>/dev/null; then
  echo "a world without names accepted"; exit 1
fi

# The Flathub Steam: everything below its data folder, its files naming
# folders as its sandbox sees them (the data folder as the home).
"$prog" "$dir/fp" --flatpak --steam-pid 2 >/dev/null
data=$dir/fp/.var/app/com.valvesoftware.Steam
[[ ! -e $dir/fp/.steam && ! -e $dir/fp/.local/share/Steam ]] || { echo "a native Steam in the Flatpak home"; exit 1; }
grep -q '"pid"[[:space:]]*"2"' "$data/.steam/registry.vdf" || { echo "no Flatpak registry pid"; exit 1; }
[[ -f $data/SteamLibrary/steamapps/common/DayZ/DayZ_x64.exe ]] || { echo "no Flatpak DayZ"; exit 1; }
grep -q "\"path\"[[:space:]]*\"$dir/fp/SteamLibrary\"" "$data/.local/share/Steam/steamapps/libraryfolders.vdf" \
  || { echo "the Flatpak library not named as the sandbox sees it"; exit 1; }

# Both Steams: DayZ in the Flatpak Steam's library; the native Steam's own
# library has the same Workshop items, all current, and one more.
"$prog" "$dir/both" --both --steam-pid 2 --native-steam-pid 4242 >/dev/null
data=$dir/both/.var/app/com.valvesoftware.Steam
native=$dir/both/SteamLibrary/steamapps
grep -q '"pid"[[:space:]]*"2"' "$data/.steam/registry.vdf" || { echo "no Flatpak registry pid"; exit 1; }
grep -q '"pid"[[:space:]]*"4242"' "$dir/both/.steam/registry.vdf" || { echo "no native registry pid"; exit 1; }
[[ -f $data/SteamLibrary/steamapps/common/DayZ/DayZ_x64.exe && ! -e $native/common/DayZ ]] \
  || { echo "DayZ not in the Flatpak library alone"; exit 1; }
[[ -d $native/workshop/content/221100/1559212036 && -d $native/workshop/content/221100/3000000002 ]] \
  || { echo "the native library lacks its items"; exit 1; }
[[ ! -e $data/SteamLibrary/steamapps/workshop/content/221100/3000000002 ]] || { echo "the native-only item in the Flatpak library"; exit 1; }
grep -q '"latest_manifest"' "$data/SteamLibrary/steamapps/workshop/appworkshop_221100.acf" || { echo "no outdated Flatpak item"; exit 1; }
if grep -q '"latest_manifest"' "$native/workshop/appworkshop_221100.acf"; then echo "an outdated native item"; exit 1; fi

# Both Steams, DayZ in the native one's library: the Flatpak Steam's library
# has the same items, all current, and one more; the scenario names the
# native library.
"$prog" "$dir/bn" --both --dayz-in-native --steam-pid 2 --native-steam-pid 4242 --steam-sim "$dir/bn/steam.json" \
  >/dev/null
data=$dir/bn/.var/app/com.valvesoftware.Steam
native=$dir/bn/SteamLibrary/steamapps
grep -q '"pid"[[:space:]]*"2"' "$data/.steam/registry.vdf" || { echo "no Flatpak registry pid"; exit 1; }
grep -q '"pid"[[:space:]]*"4242"' "$dir/bn/.steam/registry.vdf" || { echo "no native registry pid"; exit 1; }
[[ -f $native/common/DayZ/DayZ_x64.exe && ! -e $data/SteamLibrary/steamapps/common/DayZ ]] \
  || { echo "DayZ not in the native library alone"; exit 1; }
[[ -d $data/SteamLibrary/steamapps/workshop/content/221100/3000000003 && ! -e $native/workshop/content/221100/3000000003 ]] \
  || { echo "the Flatpak-only item misplaced"; exit 1; }
grep -q '"latest_manifest"' "$native/workshop/appworkshop_221100.acf" || { echo "no outdated native item"; exit 1; }
grep -q "\"library\": \"$dir/bn/SteamLibrary\"" "$dir/bn/steam.json" || { echo "the scenario not on the native library"; exit 1; }

# The Flathub Steam installed for the user and never started: Flatpak's
# deployment alone, its current link leading to the active commit.
"$prog" "$dir/never" --flatpak-never-started >/dev/null
[[ -f $dir/never/.local/share/flatpak/app/com.valvesoftware.Steam/current/active/metadata ]] \
  || { echo "no deployment of the Flathub Steam"; exit 1; }
[[ ! -e $dir/never/.var && ! -e $dir/never/.steam && ! -e $dir/never/.local/share/Steam ]] \
  || { echo "a Steam folder before its first start"; exit 1; }

if "$prog" "$dir/other" --dayz-version 1.x 2>/dev/null; then echo "bad version accepted"; exit 1; fi
echo "ok"
