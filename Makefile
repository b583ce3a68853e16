# make run   installs what is missing, builds the demo and starts it: the demo
#            server and the demo copy of the launcher (scripts/run-demo)
# make test  installs what is missing, builds (Release) and runs every test, then
#            the unit tests again in a Debug build under AddressSanitizer and
#            UndefinedBehaviorSanitizer, then each fuzz target for a few seconds
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_SAN ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
FUZZ_CXX ?= clang++-16
FUZZ_SECONDS ?= 5
FUZZ_TARGETS = fuzz_parse_channel_index fuzz_verify_release_sig fuzz_parse_platform_manifest \
  fuzz_parse_repository_document fuzz_verify_vault_catalog fuzz_parse_release_feed fuzz_json_parse \
  fuzz_read_settings_text fuzz_parse_url fuzz_scan_font_coverage fuzz_parse_release_notes fuzz_decode_picture
# The main build is what packagers build; the sanitizer build keeps Debug.
BUILD_TYPE ?= Release
BUILD_TYPE_SAN ?= Debug
BUILD_TYPE_FUZZ ?= RelWithDebInfo
CMAKE_FLAGS ?=
# Our own builds stop at any warning; a plain cmake build only shows them.
CONFIGURE = cmake -G Ninja -DVAKRO_WERROR=ON
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The phases of make test, in order; each is a target of its own.
TEST_PHASES = deps format-check build test-release build-sanitize test-sanitize build-fuzz fuzz

.PHONY: all deps build build-sanitize build-fuzz run test test-release test-sanitize fuzz bench format \
  format-check clean

all: build

# The packages are checked once per make: make test hands DEPS_CHECKED=1 to
# the makes it starts for its phases, after its first phase checked them.
deps:
	@bash scripts/install-deps
ifeq ($(DEPS_CHECKED),)
NEEDS_DEPS = deps
endif

# Each build configures its tree again (well under a second), so a tree
# configured earlier with another build type or other flags takes these.
build: $(NEEDS_DEPS)
	$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: $(NEEDS_DEPS)
	$(CONFIGURE) -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE_SAN) -DVAKRO_SANITIZE=ON \
	  -DVAKRO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)

build-fuzz: $(NEEDS_DEPS)
	$(CONFIGURE) -S fuzz -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE_FUZZ) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

# The demo copy of the launcher, the stand-ins, the demo server and its site.
DEMO_TARGETS ?= vakro_demo
run: $(NEEDS_DEPS)
	$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	BUILD=$(BUILD) SERVER_ARGS="$(SERVER_ARGS)" bash scripts/run-demo $(ARGS)

# Each phase runs as a make of its own and is timed; the times close the run.
test:
	@times=""; \
	for phase in $(TEST_PHASES); do \
	  start=$$(date +%s); \
	  $(MAKE) --no-print-directory $$phase DEPS_CHECKED=1; status=$$?; \
	  times="$$times$$(printf '  %-15s %5d s' $$phase $$(( $$(date +%s) - start )))\n"; \
	  if [ $$status -ne 0 ]; then printf "make test stopped in $$phase; the phases took:\n$$times"; exit $$status; fi; \
	done; \
	printf "make test passed; the phases took:\n$$times"

# Each case of the Release tree in a process of its own.
test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Each unit test program whole (or in shards) under the sanitizers; then every
# case the Release tree runs must have run here, and the grouped entries must
# still fail on a planted leak and overflow and name the case.
test-sanitize: build-sanitize
	rm -rf $(BUILD_SAN)/test-results
	$(SANITIZER_ENV) ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS) -L unit
	python3 scripts/check-sanitize-cases $(BUILD) $(BUILD_SAN)/test-results
	$(SANITIZER_ENV) bash scripts/sanitize-self-check $(BUILD_SAN)

# A short run of each fuzz target from its seed corpus, all side by side; what
# they find, and their logs, stay in the build folder. Seeds the fuzz build
# makes (those that are not plain text) join the ones in fuzz/corpus/.
fuzz: build-fuzz
	@running=""; \
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD_FUZZ)/corpus/$$target; \
	  made=""; if [ -d $(BUILD_FUZZ)/seeds/$$target ]; then made=$(BUILD_FUZZ)/seeds/$$target; fi; \
	  $(BUILD_FUZZ)/$$target -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(BUILD_FUZZ)/$$target- \
	    $(BUILD_FUZZ)/corpus/$$target fuzz/corpus/$$target $$made > $(BUILD_FUZZ)/$$target.log 2>&1 & \
	  running="$$running $$!:$$target"; \
	done; \
	failed=0; \
	for entry in $$running; do \
	  target=$${entry#*:}; \
	  if wait $${entry%%:*}; then \
	    echo "$$target: $$(grep -E '^#[0-9]+[[:space:]]+DONE' $(BUILD_FUZZ)/$$target.log)"; \
	  else \
	    tail -n 40 $(BUILD_FUZZ)/$$target.log; failed=1; \
	  fi; \
	done; \
	exit $$failed

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

# Style needs no review: a file clang-format would change fails the tests.
format-check: $(NEEDS_DEPS)
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
