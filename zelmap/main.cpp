// The zelmap program: hands its command line to the shared frame.
#include "frame.h"
#include "zelmap.h"

int main(int argc, char* argv[]) { return run_tool(argc, argv, metadata_tool); }
