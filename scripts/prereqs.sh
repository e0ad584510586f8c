#!/usr/bin/env bash
# Checks for what the build needs (a C++20 compiler with static libc, CMake
# and, unless --programs is given, GoogleTest for the tests) and, when run
# as root on Debian, installs what is missing.
set -u
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
if [ "${1-}" != --programs ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
fi
# The compiler names the static C library's full path when it has one,
# whatever the machine's architecture.
if command -v g++ >/dev/null 2>&1; then
  [ -f "$(g++ -print-file-name=libc.a)" ] || need+=(libc6-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing: ${need[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "missing prerequisites: ${need[*]} (install them with apt-get)" >&2
    exit 1
  fi
fi
