# The two set-up commands: `make demo` runs the worksheet program with the
# stand-in kernel, `make test` runs the whole test suite.  Both install the
# Debian packages they need when something is missing.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ libgtest-dev bison libmotif-dev libxt-dev libx11-dev xvfb xfonts-base \
	xfonts-75dpi xfonts-100dpi xdotool x11-utils imagemagick python3 \
	plotutils gnuplot-nox groff ghostscript tmux python3-fonttools fonts-urw-base35 psutils texlive-latex-base $(EXTRA_PACKAGES)
# luac, the peer that bench_parse compares the parser with
PACKAGES += lua5.4
# the selection and clipboard tests' other client
PACKAGES += xclip
# pgrep, with which the exit test looks for a kernel left running
PACKAGES += procps

.PHONY: all deps build test demo clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | \
		grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		SUDO=$$( [ $$(id -u) -eq 0 ] || echo sudo ); \
		$$SUDO apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	bash tools/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD)
