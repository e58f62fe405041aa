/*
 * Hands the command line to ImportMain and returns its exit code.
 */
#include "import/import_main.hpp"

int main(int argc, char** argv) { return vertretungsbot::import::ImportMain(argc, argv); }
