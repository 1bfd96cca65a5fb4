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

ost_configure() { # build dir, extra cmake args...: quiet, but a failing configure shows why
    local dir=$1; shift
    mkdir -p "$dir"
    if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        echo "The configure step failed (its output is kept in $dir/configure.log)." >&2
        return 1
    fi
}

ost_check_start() { # build dir: a fresh record of the check's steps, with the machine it ran on
    mkdir -p "$1"
    printf '# %s cores=%s load=%s\n' "$(date '+%F %T')" "$(nproc)" \
        "$(cut -d' ' -f1 /proc/loadavg)" > "$1/check_times.txt"
}

ost_timed() { # build dir, step name, command...: runs the command, appends "step wall user sys"
    local dir=$1 step=$2; shift 2
    local TIMEFORMAT="$step %R %U %S"
    { time "$@" 2>&3 3>&-; } 3>&2 2>>"$dir/check_times.txt"
}
