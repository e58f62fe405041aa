#include "app/main_entry.hpp"

int main(int argc, char** argv) { return vertretungsbot::app::Main(argc, argv); }
