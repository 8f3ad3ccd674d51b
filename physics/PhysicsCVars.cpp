// Declared in this order at static initialisation; each unregisters itself at exit.
#include "physics/PhysicsCVars.h"

namespace quorlan::physics::cvars {

using cvar::CVarFlag;

cvar::CVar<bool> asyncMesh(
    "physics.AsyncMesh", true,
    "Construir en un hilo de fondo las Mesh Collider grandes (su arbol de busqueda): el cuerpo se "
    "crea sin ella y se rehace al llegar, unos frames despues",
    CVarFlag::Saved);
cvar::CVar<int> asyncMeshMinTriangles(
    "physics.AsyncMeshMinTriangles", 2000,
    "Triangulos a partir de los cuales una Mesh Collider se construye en segundo plano",
    CVarFlag::Saved, 0, 100000000);
cvar::CVar<int> asyncMeshMaxWaitFrames(
    "physics.AsyncMeshMaxWaitFrames", 60,
    "Frames que se espera a una Mesh Collider del hilo de fondo antes de terminarla en el hilo "
    "principal (con algo movil encima, al momento)",
    CVarFlag::Saved, 0, 100000);
cvar::CVar<bool> asyncTerrain(
    "physics.AsyncTerrain", true,
    "Rehacer el collider de los terrenos (campo de alturas) en un hilo de fondo: el cuerpo viejo "
    "se queda hasta que llega el nuevo",
    CVarFlag::Saved);
cvar::CVar<float> asyncTerrainBudgetMs(
    "physics.AsyncTerrainBudgetMs", 1.0f,
    "Tiempo del hilo principal por frame para meter colliders de terreno terminados (siempre "
    "entra al menos uno)",
    CVarFlag::Saved, 0.0f, 50.0f);
cvar::CVar<int> asyncTerrainMaxWaitFrames(
    "physics.AsyncTerrainMaxWaitFrames", 3,
    "Frames que se espera al collider de una tesela sin suelo con algo movil encima antes de "
    "hacerlo en el hilo principal",
    CVarFlag::Saved, 0, 600);
cvar::CVar<bool> deferMeshLoad(
    "physics.DeferMeshLoad", true,
    "Los MeshCollider de modelos sin cargar piden el modelo en segundo plano (el cuerpo llega "
    "unos frames despues) en vez de leerlo del disco en el frame",
    CVarFlag::Saved);
cvar::CVar<bool> incrementalEditSync(
    "physics.IncrementalEditSync", true,
    "En edicion, sincronizar solo los colliders que se movieron o se marcaron como cambiados "
    "(mas una tanda rotatoria por frame) en vez de todos en cada frame",
    CVarFlag::Saved);
cvar::CVar<int> editSyncChecksPerFrame(
    "physics.EditSyncChecksPerFrame", 256,
    "Colliders sin mover que la sincronizacion incremental de edicion revisa por frame (firma "
    "completa) para recoger cambios hechos sin aviso",
    CVarFlag::Saved, 0, 1000000);
cvar::CVar<int> deferMeshMaxFrames("physics.DeferMeshMaxFrames", 120,
                                   "Frames que un MeshCollider espera a su modelo antes de leerlo "
                                   "del disco",
                                   CVarFlag::Saved, 0, 100000);

} // namespace quorlan::physics::cvars
