// Placeholder generator: writes a one-triangle model.
#include <cstdio>

// Exit status is 2 without an output path, 1 when opening or closing fails.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* f = fopen(argv[1], "w");
  if (!f) return 1;
  // The counts are literals, so they must change together with the arrays.
  fprintf(f, "#include \"render/mesh.h\"\n"
             "const float meshPositions[][3] = {{0,0,0},{1,0,0},{0,1,0}};\n"
             "const float meshNormals[][3] = {{0,0,1}};\n"
             "const MeshTriangle meshTriangles[] = {{0,1,2,0,0,0}};\n"
             "const int32_t meshPositionCount = 3;\n"
             "const int32_t meshNormalCount = 1;\n"
             "const int32_t meshTriangleCount = 1;\n");
  // Closing flushes buffered text, so a full disk can first show here.
  return fclose(f) == 0 ? 0 : 1;
}
