# The one list of Debian packages the program needs to build, run and test.
# Sourced by run.sh and test.sh; installs only what is missing.
TOLVANIS_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-pdf-dev libqt6sql6-sqlite libqt6svg6
    libssl-dev sqlite3 libsqlite3-dev libxml2-utils default-jre-headless libsaxonhe-java
    fonts-liberation2 fonts-crosextra-carlito qt6-translations-l10n
    poppler-utils qpdf xvfb xauth
    libquazip1-qt6-dev libfreexl-dev mdbtools
    python3-openpyxl python3-xlwt
)

tolvanis_install_deps() {
    local missing=()
    local p
    for p in "${TOLVANIS_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installiere fehlende Pakete: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    # Through env, because sudo would drop the variable.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

tolvanis_build() {
    local root="$1"
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$root/build" --parallel "$(nproc)"
}
