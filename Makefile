# The two set-up commands: `make run` and `make test`.
.PHONY: run test deps release debug bench clean

JOBS ?= $(shell nproc)

deps:
	@scripts/install-deps

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

run: release
	./build/release/klov $(ARGS)

test: debug
	ctest --preset debug -j $(JOBS)

bench: release
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
