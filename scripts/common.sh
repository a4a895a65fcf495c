# Shared by scripts/run, scripts/test and scripts/package: the Debian packages the project
# needs, and configuring and building into a folder.

DS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Building and running the tool and the simulator (scripts/run).
DS_RUN_PACKAGES=(build-essential cmake ninja-build qt6-base-dev qt6-serialport-dev libgl-dev
                 fonts-dejavu-core qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libmosquitto-dev
                 libsqlite3-dev libsystemd-dev libmodbus-dev)
# The manual pages of the package (scripts/package; its test checks them too).
DS_PACKAGE_PACKAGES=(help2man)
# Only the tests and the benchmarks: the checks of the sources, the installation and the
# package, the network ports and the MQTT broker they run against, the service unit's check,
# the Modbus TCP clients that read the monitor.
DS_TEST_PACKAGES=(libbenchmark-dev desktop-file-utils appstream ser2net clang-format lintian
                  mosquitto mosquitto-clients systemd mbpoll python3-pymodbus)
# Everything (scripts/test).
DS_PACKAGES=("${DS_RUN_PACKAGES[@]}" "${DS_PACKAGE_PACKAGES[@]}" "${DS_TEST_PACKAGES[@]}")

# ds_install_packages PACKAGE...: installs those that are missing (as root), or names them
# and stops.
ds_install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please install these Debian packages first (as root):" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null || {
    echo "apt-get could not install: ${missing[*]}" >&2
    exit 1
  }
}

# ds_build DIR BUILD_TYPE [CMAKE ARGS...]
ds_build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$DS_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null &&
    cmake --build "$dir" --parallel "$(nproc)"
}
