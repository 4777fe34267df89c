#!/usr/bin/env bash
# Answers (exit status) whether this kernel starts 32-bit x86 programs, which Wine's 32-bit
# loader needs. The i386 C library's dynamic loader (installed with wine32) is the probe.
[ -x /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1
