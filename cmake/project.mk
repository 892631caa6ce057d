# What the CMake build (CMakeLists.txt, cmake/packaging.cmake) and the
# Makefile share beside the compiler flags (cmake/flags.mk): the version and
# the install folders, each written here only. The Makefile includes this
# file; CMake reads every line of the form NAME := value.

# Quill's version: CMake's project version, the engine's name ("quill4 0.38",
# QUILL_VERSION to the compiler) and the version of the packages.
VERSION := 0.38

# Where an install puts the programs and the book, relative to its prefix:
# the usual layout, then Debian's layout of games (QUILL_DEBIAN_LAYOUT). The
# engine looks for its book in both data folders, relative to its own folder
# as the programs' folder is to the prefix (book/book_places.h), in this
# order. Windows keeps everything in one folder.
BIN_DIR := bin
DATA_DIR := share/quill4
DEBIAN_BIN_DIR := games
DEBIAN_DATA_DIR := share/games/quill4
