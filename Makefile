# The engine without CMake, for test frameworks whose workers bring only make
# and a compiler (OpenBench runs `make -j EXE=NAME CXX=...` here, then
# `./NAME bench`). It builds quill4 as the README's CMake build does: the same
# sources (found by wildcard: every src/*/*.cpp but the other programs'
# *_main.cpp and the network trainer's src/train), release flags, the build
# machine's instructions, the bit operations chosen the same way, a static
# executable where the system can link one and, with GCC, profile-guided: an
# instrumented engine runs its bench first and the engine is compiled with
# the counts it wrote.
# The flags both builds share are in cmake/flags.mk; CI compares the two
# builds' bench.
#
#   make -j [EXE=quill4] [CXX=g++] [PGO=no]
#   make clean

EXE ?= quill4
# Objects of each compiler apart: a second build with another one starts afresh.
OBJ := build-make/$(notdir $(CXX))
# The default network is compiled in: cmake/embed_file.cpp, built with the
# same compiler, writes its bytes as a C++ array (as CMakeLists.txt does).
EMBEDDED := $(OBJ)/generated/nnue_embedded.cpp
SOURCES := $(filter-out %_main.cpp src/train/%,$(wildcard src/*.cpp src/*/*.cpp src/*/*/*.cpp)) \
           src/protocol/quill4_main.cpp $(EMBEDDED)

$(shell mkdir -p $(OBJ))
# Answers about the compiler, asked once.
MACHINE := $(shell $(CXX) -dumpmachine)
IS_CLANG := $(shell $(CXX) -dM -E -x c++ /dev/null 2>/dev/null | grep -c __clang__)
NATIVE := $(shell $(CXX) -march=native -x c++ -c /dev/null -o $(OBJ)/native.o 2>/dev/null && \
            echo -march=native)
STATIC := $(shell printf '\043include <thread>\nint main() { std::thread t([] {}); t.join(); }\n' | \
            $(CXX) -std=c++20 -x c++ - -static -pthread -o $(OBJ)/static-check 2>/dev/null && \
            echo -static)

# The release, warning, bit-operation and profile-guided flags, shared with
# CMakeLists.txt; the bit operations by target as there (cmake/flags.mk says
# why).
include cmake/flags.mk
# The version and the install folders, shared with CMakeLists.txt, which
# passes them to the compiler the same way.
include cmake/project.mk
# Every object is compiled again when these change (a new version or flags).
SETTINGS := Makefile cmake/flags.mk cmake/project.mk
DEFINES := -DQUILL_VERSION='"$(VERSION)"' -DQUILL_BIN_DIR='"$(BIN_DIR)"' \
           -DQUILL_DATA_DIR='"$(DATA_DIR)"' -DQUILL_DEBIAN_BIN_DIR='"$(DEBIAN_BIN_DIR)"' \
           -DQUILL_DEBIAN_DATA_DIR='"$(DEBIAN_DATA_DIR)"'
ifneq ($(filter aarch64% arm64%,$(MACHINE)),)
BITOPS := $(BITOPS_ARM64)
else ifneq ($(filter arm%,$(MACHINE)),)
BITOPS := $(BITOPS_ARM32)
else ifneq ($(NATIVE),)
BITOPS := $(BITOPS_NATIVE)
else ifneq ($(filter x86_64% amd64%,$(MACHINE)),)
BITOPS := $(BITOPS_X86_64)
endif

# A static executable is loaded at a fixed address: code for it need not be
# position-independent, and reaches the tables directly (as in CMakeLists.txt).
NOPIE := $(if $(STATIC),$(shell $(CXX) -fno-pie -x c++ -c /dev/null -o $(OBJ)/nopie.o 2>/dev/null && \
            echo -fno-pie))

CXXFLAGS := -std=c++20 $(RELEASE_FLAGS) $(WARNING_FLAGS) -Isrc -pthread $(NATIVE) $(BITOPS) $(NOPIE) \
            $(DEFINES)
LDFLAGS := -pthread $(STATIC)

ifeq ($(IS_CLANG),0)
PGO ?= yes
else
PGO := no
endif

# The opening book beside the engine, where the engine finds it whatever
# working folder an interface starts it in (the root already holds it).
BOOK_BESIDE := $(filter-out ./quill2015.cb,$(dir $(EXE))quill2015.cb)

.PHONY: all clean
all: $(EXE) $(BOOK_BESIDE)

ifneq ($(BOOK_BESIDE),)
$(BOOK_BESIDE): quill2015.cb
	@mkdir -p $(@D)
	cp $< $@
endif

$(OBJ)/embed-file: cmake/embed_file.cpp
	$(CXX) -std=c++20 -O1 $< -o $@

$(EMBEDDED): src/eval/quill.nnue $(OBJ)/embed-file
	@mkdir -p $(@D)
	./$(OBJ)/embed-file $< $@

ifeq ($(PGO),yes)
# The flags, the training run and the profile folder are cmake/flags.mk's, as
# for CMake's profile-guided build: each source's counts go to one file under
# $(OBJ)/$(PGO_PROFILE_DIR), in the folder named after the source's, for both
# compilations.
GENERATE := $(SOURCES:%.cpp=$(OBJ)/generate/%.o)
USE := $(SOURCES:%.cpp=$(OBJ)/use/%.o)
PROFILE := $(OBJ)/$(PGO_PROFILE_DIR)
profile = -dumpdir $(PROFILE)/$(dir $<)

$(OBJ)/generate/%.o: %.cpp $(SETTINGS)
	@mkdir -p $(@D) $(PROFILE)/$(dir $<)
	$(CXX) $(CXXFLAGS) $(PGO_GENERATE_FLAGS) $(profile) -MMD -MP -c $< -o $@

$(OBJ)/quill4-instrumented: $(GENERATE)
	$(CXX) $(GENERATE) $(PGO_GENERATE_LINK_FLAGS) $(LDFLAGS) -o $@

# A training run that fails costs only the profile.
$(OBJ)/profile.txt: $(OBJ)/quill4-instrumented
	find $(PROFILE) -name '*.gcda' -exec rm -f {} +
	./$(OBJ)/quill4-instrumented $(PGO_TRAINING_ARGS) </dev/null >$@ 2>&1 || \
	  { find $(PROFILE) -name '*.gcda' -exec rm -f {} +; echo "no profile" >$@; }
	cat $@

$(OBJ)/use/%.o: %.cpp $(OBJ)/profile.txt $(SETTINGS)
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) $(PGO_USE_FLAGS) $(profile) -MMD -MP -c $< -o $@

$(EXE): $(USE)
	$(CXX) $(USE) $(LDFLAGS) -o $@
else
PLAIN := $(SOURCES:%.cpp=$(OBJ)/plain/%.o)

$(OBJ)/plain/%.o: %.cpp $(SETTINGS)
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

$(EXE): $(PLAIN)
	$(CXX) $(PLAIN) $(LDFLAGS) -o $@
endif

clean:
	rm -rf build-make

-include $(GENERATE:.o=.d) $(USE:.o=.d) $(PLAIN:.o=.d)
