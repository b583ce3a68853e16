# make run   installs what is missing, builds and starts the launcher
# make test  installs what is missing, builds and runs every test, then the
#            unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
#            then each fuzz target for a few seconds
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_SAN ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
FUZZ_CXX ?= clang++-16
FUZZ_SECONDS ?= 5
FUZZ_TARGETS = fuzz_parse_channel_index fuzz_verify_release_sig fuzz_parse_platform_manifest \
  fuzz_parse_repository_document fuzz_verify_vault_catalog fuzz_parse_release_feed fuzz_json_parse
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: all deps build build-sanitize build-fuzz run test test-sanitize fuzz bench format clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

$(BUILD_SAN)/build.ninja: | deps
	cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVAKRO_SANITIZE=ON -DVAKRO_BUILD_BENCH=OFF $(CMAKE_FLAGS)

$(BUILD_FUZZ)/build.ninja: | deps
	cmake -S fuzz -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps $(BUILD_SAN)/build.ninja
	cmake --build $(BUILD_SAN) -j $(JOBS)

build-fuzz: deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

run: build
	./$(BUILD)/src/shell/VakroLauncher $(ARGS)

test: build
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

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
