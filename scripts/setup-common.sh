# Shared by the setup scripts, which source it after defining say and die.

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || die "not root and sudo is not available to install packages"
  sudo_cmd=(sudo)
fi

# install_packages WHAT PACKAGE...: installs those of the Debian packages that
# are missing (waiting for another apt to finish), or says all of WHAT are there.
install_packages() {
  local what=$1 p
  shift
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    say "$what: all present"
    return
  fi
  say "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# archive_uri: the Debian archive this machine's apt configuration names (not
# its security archive), so that no script names an archive host itself.
archive_uri() {
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
            /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($i !~ /security/) { print $i; exit } } }' \
            /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || die "no Debian archive URI found in the apt configuration"
  printf '%s\n' "$uri"
}

# private_apt_options WORK: sets apt_opts to the options that make apt read the
# source list WORK/sources.list and keep its lists and downloads in WORK, never
# touching the machine's own apt state.
private_apt_options() {
  apt_opts=(
    -o "Dir::Etc::SourceList=$1/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$1/lists"
    -o "Dir::Cache=$1/cache"
    -o "APT::Sandbox::User=root"
    -o "Debug::NoLocking=1"
  )
}
