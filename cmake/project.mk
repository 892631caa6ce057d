# What the CMake build (CMakeLists.txt, cmake/packaging.cmake) and the
# Makefile share beside the compiler flags (cmake/flags.mk): the version,
# written here only. The Makefile includes this file; CMake reads every line
# of the form NAME := value.

# Quill's version: CMake's project version, the engine's name ("quill4 0.38",
# QUILL_VERSION to the compiler) and the version of the packages.
VERSION := 0.38
