#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: bench/box_store (append,
# reopen, scan of 100,000 sales) and bench/queries (the queries of one
# sales-screen rebuild and one reports-page build over a year of sales, then
# the reports page again once every screen that reads a period's sales has
# been opened, and one sale found by its vid), each beside SQLite in one
# process; bench/startup (the program's first window and peak memory on a
# year of data against the empty demo shop, five starts each in alternation,
# then peak memory with each of those screens opened once);
# bench/sync_replace (a year of data replaced by a download against the same
# records added straight, then twice that, each side in a process of its own
# for its own peak memory); bench/json_read (a download answer holding one
# object of many keys); bench/outbox_read (the start's read of a damaged note
# of changes on their way at 0.5, 4 and 50 MiB, in time per byte); bench/screens'
# bench_shop_list ("Mes Boutiques" over 3,000 kept entries). Prints
# their figures, ratios and targets.
#   scripts/bench.sh [runs]    runs: timed runs of each query set (default 15)
# The build goes to build-bench (VUNO_BUILD_DIR to change it). Figures vary
# with the machine's load: compare runs made side by side.
set -uo pipefail
VUNO_BUILD_DIR="${VUNO_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}"
VUNO_BUILD_TYPE=Release
source "$(dirname "$0")/lib.sh"

install_packages
fetch_npm
mkdir -p "$BUILD_DIR"
configure
build --target bench_box_store bench_queries bench_startup bench_sync_replace bench_json_read bench_outbox_read bench_shop_list

cd "$BUILD_DIR" || fail "bench (no build folder)"
echo "== bench/box_store"
./bench/box_store/bench_box_store || fail "bench (bench_box_store)"
echo
echo "== bench/queries"
./bench/queries/bench_queries "${1:-15}" || fail "bench (bench_queries: the figures differ from SQLite's)"
echo
echo "== bench/startup"
./bench/startup/bench_startup || fail "bench (bench_startup)"
echo
echo "== bench/sync_replace"
./bench/sync_replace/bench_sync_replace || fail "bench (bench_sync_replace)"
echo
echo "== bench/json_read"
./bench/json_read/bench_json_read || fail "bench (bench_json_read)"
echo
echo "== bench/outbox_read"
./bench/outbox_read/bench_outbox_read || fail "bench (bench_outbox_read)"
echo
echo "== bench/screens: shop list"
./bench/screens/bench_shop_list || fail "bench (bench_shop_list)"
