// Names of the Vulkan handles and of the renderer's Vulkan-Hpp RAII types, declared without the
// bindings themselves, so headers can mention them while only gfx sources pay for the bindings.
#pragma once

#include <cstdint>

// The handle typedefs exactly as the Vulkan headers spell them on 64-bit platforms, so this
// header and vulkan_core.h can be included together.
typedef struct VkInstance_T* VkInstance;
typedef struct VkPhysicalDevice_T* VkPhysicalDevice;
typedef struct VkDevice_T* VkDevice;
typedef struct VkQueue_T* VkQueue;
typedef struct VkCommandBuffer_T* VkCommandBuffer;
typedef struct VkSurfaceKHR_T* VkSurfaceKHR;
typedef struct VkSemaphore_T* VkSemaphore;
typedef struct VkFence_T* VkFence;
typedef struct VkImage_T* VkImage;
typedef struct VkImageView_T* VkImageView;
typedef struct VkBuffer_T* VkBuffer;
typedef struct VkDeviceMemory_T* VkDeviceMemory;
typedef struct VkRenderPass_T* VkRenderPass;

namespace vk::raii {
class Context;
class Instance;
class DebugUtilsMessengerEXT;
class PhysicalDevice;
class Device;
class CommandPool;
class CommandBuffer;
class CommandBuffers;
class Fence;
class Semaphore;
class PipelineCache;
class SurfaceKHR;
class SwapchainKHR;
class ImageView;
class Image;
class DeviceMemory;
class ShaderModule;
class Pipeline;
} // namespace vk::raii
