// mesh: compiles the built-in model into its display list.
#include "render/mesh.h"

#include <GL/gl.h>

// Compiles every triangle, in array order, as one GL_TRIANGLES batch with a
// normal before each corner; returns the new list's name.
uint32_t buildMeshDisplayList() {
  GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  for (int32_t i = 0; i < meshTriangleCount; i++) {
    const MeshTriangle& t = meshTriangles[i];
    const int16_t positions[3] = {t.position0, t.position1, t.position2};
    const int16_t normals[3] = {t.normal0, t.normal1, t.normal2};
    for (int c = 0; c < 3; c++) {
      const float* n = meshNormals[normals[c]];
      const float* p = meshPositions[positions[c]];
      glNormal3f(n[0], n[1], n[2]);
      glVertex3f(p[0], p[1], p[2]);
    }
  }
  glEnd();
  glEndList();
  return list;
}
