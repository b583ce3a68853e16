# make run   installs what is missing, builds and starts the launcher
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
  fuzz_read_settings_text fuzz_parse_url fuzz_scan_font_coverage
# The main build is what packagers build; the sanitizer build keeps Debug.
BUILD_TYPE ?= Release
BUILD_TYPE_SAN ?= Debug
BUILD_TYPE_FUZZ ?= RelWithDebInfo
CMAKE_FLAGS ?=
# Our own builds stop at any warning; a plain cmake build only shows them.
CONFIGURE = cmake -G Ninja -DVAKRO_WERROR=ON

.PHONY: all deps build build-sanitize build-fuzz run test test-sanitize fuzz bench format format-check clean

all: build

deps:
	@bash scripts/install-deps

# Each build configures its tree again (well under a second), so a tree
# configured earlier with another build type or other flags takes these.
build: deps
	$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps
	$(CONFIGURE) -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE_SAN) -DVAKRO_SANITIZE=ON \
	  -DVAKRO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)

build-fuzz: deps
	$(CONFIGURE) -S fuzz -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE_FUZZ) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

run: build
	./$(BUILD)/src/shell/VakroLauncher $(ARGS)

test: format-check build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory fuzz

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS) -L unit

# A short run of each fuzz target from its seed corpus; what it finds, and
# its log, stay in the build folder.
fuzz: build-fuzz
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD_FUZZ)/corpus/$$target; \
	  if $(BUILD_FUZZ)/$$target -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(BUILD_FUZZ)/$$target- \
	       $(BUILD_FUZZ)/corpus/$$target fuzz/corpus/$$target > $(BUILD_FUZZ)/$$target.log 2>&1; then \
	    echo "$$target: $$(grep -E '^#[0-9]+[[:space:]]+DONE' $(BUILD_FUZZ)/$$target.log)"; \
	  else \
	    tail -n 40 $(BUILD_FUZZ)/$$target.log; exit 1; \
	  fi; \
	done

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

# Style needs no review: a file clang-format would change fails the tests.
format-check: deps
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
