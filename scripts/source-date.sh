# Sourced by the build scripts. The times a build writes (the archive
# members, the icon in the Qt resources, the installer's files) become the
# last commit's, so two builds of one commit give the same bytes wherever
# they run. A SOURCE_DATE_EPOCH already set is kept.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && command -v git >/dev/null \
        && git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH="$(git -C "$(dirname "${BASH_SOURCE[0]}")" log -1 --format=%ct)"
    export SOURCE_DATE_EPOCH
fi
