# Sourced by ./play and ./check: installs the Debian packages the build needs, when it can.
OST_PACKAGES="cmake ninja-build g++ pkg-config ccache libsdl2-dev zlib1g-dev libminizip-dev \
libsndfile1-dev libgl1-mesa-dev libgl1-mesa-dri libegl-mesa0 libgtest-dev libgmock-dev \
libbenchmark-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev liblua5.4-dev"

ost_install_packages() {
    local missing=""
    for p in $OST_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
    else
        echo "Missing packages. Run:  sudo apt-get install -y$missing" >&2
        return 1
    fi
}

ost_configure() { # build dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
