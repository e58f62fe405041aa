/*
 * Hands the command line to the post-plan wrapper and returns its status.
 */
#include "post_plan/main_entry.hpp"

int main(int argc, char** argv) { return vertretungsbot::post_plan::Main(argc, argv); }
