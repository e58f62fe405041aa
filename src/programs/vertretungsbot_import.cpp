/*
 * Hands the command line to the import and returns its status.
 */
#include "import/main_entry.hpp"

int main(int argc, char** argv) { return vertretungsbot::import::ImportMain(argc, argv); }
