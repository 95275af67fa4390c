/* A HID minidriver for tests: every root device it drives is one HID collection whose
 * descriptor, identity and product string come from the device's registry key, and whose
 * reports are answered by the device host (vhid_host.exe) over a named pipe.
 *
 * Under Wine a driver's dispatch runs in winedevice.exe in user mode, one request at a time on
 * its main thread: a control device that the host would call back through could never be
 * served while a feature request waits for its answer. The pipe is a channel of its own, so
 * the driver asks and waits synchronously. Never shipped. */
#include <ntddk.h>
#include <hidusage.h>
#include <ddk/hidclass.h>

#include "vhid_protocol.h"

/* The HID class driver's interface for minidrivers, from Microsoft's documentation (mingw-w64
 * has no hidport.h). */
typedef struct {
  ULONG Revision;
  PDRIVER_OBJECT DriverObject;
  PUNICODE_STRING RegistryPath;
  ULONG DeviceExtensionSize;
  BOOLEAN DevicesArePolled;
  UCHAR Reserved[3];
} VHID_MINIDRIVER_REGISTRATION;

typedef struct {
  PDEVICE_OBJECT PhysicalDeviceObject;
  PDEVICE_OBJECT NextDeviceObject;
  PVOID MiniDeviceExtension;
} VHID_DEVICE_EXTENSION;

typedef struct {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
  USHORT Reserved[11];
} VHID_DEVICE_ATTRIBUTES;

#pragma pack(push, 1)
typedef struct {
  UCHAR bLength;
  UCHAR bDescriptorType;
  USHORT bcdHID;
  UCHAR bCountry;
  UCHAR bNumDescriptors;
  UCHAR bReportType;
  USHORT wReportLength;
} VHID_DESCRIPTOR;
#pragma pack(pop)

NTSTATUS NTAPI HidRegisterMinidriver(VHID_MINIDRIVER_REGISTRATION *registration);

/* mingw-w64's ddk/hidclass.h has wrong values for these; the documented function codes. */
#define VHID_CTL(id) CTL_CODE(FILE_DEVICE_KEYBOARD, (id), METHOD_NEITHER, FILE_ANY_ACCESS)
#define VHID_GET_DEVICE_DESCRIPTOR VHID_CTL(0)
#define VHID_GET_REPORT_DESCRIPTOR VHID_CTL(1)
#define VHID_READ_REPORT VHID_CTL(2)
#define VHID_WRITE_REPORT VHID_CTL(3)
#define VHID_GET_STRING VHID_CTL(4)
#define VHID_ACTIVATE_DEVICE VHID_CTL(7)
#define VHID_DEACTIVATE_DEVICE VHID_CTL(8)
#define VHID_GET_DEVICE_ATTRIBUTES VHID_CTL(9)
#define VHID_STRING_ID_IMANUFACTURER 14
#define VHID_STRING_ID_ISERIALNUMBER 16

#define VHID_MAX_DESCRIPTOR 1024

typedef struct {
  WCHAR key[VHID_KEY_CHARS];
  WCHAR product[VHID_PRODUCT_CHARS];
  UCHAR descriptor[VHID_MAX_DESCRIPTOR];
  ULONG descriptorLength;
  USHORT vid, pid, version;
  /* Wine starts root devices only, so no USB device node announces the device: the node that
   * stands for it (ROOT\USB#VID_xxxx&PID_xxxx\nnnn) registers an interface of the USB device
   * class, whose path then names the USB identity as a real device's arrival does. */
  ULONG usbDevice;
  UNICODE_STRING usbLink;
  KEVENT gone; /* set when the device is removed */
  volatile LONG removed;
} VHID_DEVICE;

static VHID_DEVICE *Device(PDEVICE_OBJECT fdo) {
  return (VHID_DEVICE *)((VHID_DEVICE_EXTENSION *)fdo->DeviceExtension)->MiniDeviceExtension;
}

static PDEVICE_OBJECT Lower(PDEVICE_OBJECT fdo) {
  return ((VHID_DEVICE_EXTENSION *)fdo->DeviceExtension)->NextDeviceObject;
}

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

/* ---- registry ---------------------------------------------------------------------------- */

static ULONG QueryValue(HANDLE key, const WCHAR *name, void *out, ULONG capacity, ULONG *type) {
  UNICODE_STRING uname;
  UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + VHID_MAX_DESCRIPTOR + 16];
  KEY_VALUE_PARTIAL_INFORMATION *info = (KEY_VALUE_PARTIAL_INFORMATION *)buffer;
  ULONG got = 0;
  RtlInitUnicodeString(&uname, name);
  if (!NT_SUCCESS(ZwQueryValueKey(key, &uname, KeyValuePartialInformation, info, sizeof buffer, &got))) return 0;
  if (info->DataLength > capacity) return 0;
  RtlCopyMemory(out, info->Data, info->DataLength);
  if (type) *type = info->Type;
  return info->DataLength;
}

static NTSTATUS ReadSettings(PDEVICE_OBJECT fdo) {
  VHID_DEVICE *d = Device(fdo);
  PDEVICE_OBJECT pdo = ((VHID_DEVICE_EXTENSION *)fdo->DeviceExtension)->PhysicalDeviceObject;
  HANDLE key;
  ULONG value = 0;
  NTSTATUS status = IoOpenDeviceRegistryKey(pdo, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key);
  if (!NT_SUCCESS(status)) return status;
  RtlZeroMemory(d->key, sizeof d->key);
  RtlZeroMemory(d->product, sizeof d->product);
  QueryValue(key, L"VhidKey", d->key, sizeof d->key - sizeof(WCHAR), NULL);
  QueryValue(key, L"VhidProduct", d->product, sizeof d->product - sizeof(WCHAR), NULL);
  d->usbDevice = 0;
  QueryValue(key, L"VhidUsbDevice", &d->usbDevice, sizeof d->usbDevice, NULL);
  d->descriptorLength = QueryValue(key, L"VhidReportDescriptor", d->descriptor, sizeof d->descriptor, NULL);
  if (QueryValue(key, L"VhidVendorId", &value, sizeof value, NULL)) d->vid = (USHORT)value;
  if (QueryValue(key, L"VhidProductId", &value, sizeof value, NULL)) d->pid = (USHORT)value;
  if (QueryValue(key, L"VhidVersion", &value, sizeof value, NULL)) d->version = (USHORT)value;
  ZwClose(key);
  return d->key[0] && d->descriptorLength ? STATUS_SUCCESS : STATUS_DEVICE_CONFIGURATION_ERROR;
}

/* ---- the host's pipe --------------------------------------------------------------------- */

static NTSTATUS OpenPipe(HANDLE *pipe) {
  UNICODE_STRING name;
  OBJECT_ATTRIBUTES attributes;
  IO_STATUS_BLOCK io;
  LARGE_INTEGER pause;
  NTSTATUS status = STATUS_PIPE_NOT_AVAILABLE;
  int attempt;
  RtlInitUnicodeString(&name, VHID_PIPE_NT_NAME);
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
  pause.QuadPart = -10 * 1000 * 5; /* 5 ms */
  /* Every instance can be busy for a moment while the host makes the next one. */
  for (attempt = 0; attempt < 400; ++attempt) {
    status = ZwCreateFile(pipe, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &io, NULL, 0, 0, FILE_OPEN,
                          FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, NULL, 0);
    if (status != STATUS_PIPE_NOT_AVAILABLE && status != STATUS_PIPE_BUSY && status != STATUS_INSTANCE_NOT_AVAILABLE)
      break;
    KeDelayExecutionThread(KernelMode, FALSE, &pause);
  }
  return status;
}

static NTSTATUS ReadAll(HANDLE pipe, void *buffer, ULONG length) {
  UCHAR *p = (UCHAR *)buffer;
  while (length) {
    IO_STATUS_BLOCK io;
    NTSTATUS status = ZwReadFile(pipe, NULL, NULL, NULL, &io, p, length, NULL, NULL);
    if (!NT_SUCCESS(status)) return status;
    if (!io.Information) return STATUS_PIPE_BROKEN;
    p += io.Information;
    length -= (ULONG)io.Information;
  }
  return STATUS_SUCCESS;
}

/* One request to the host and its answer. answer may be null when nothing comes back; *answered
 * receives the bytes the host gave. */
static NTSTATUS AskHost(VHID_DEVICE *d, ULONG kind, UCHAR reportId, const UCHAR *data, ULONG length, UCHAR *answer,
                        ULONG capacity, ULONG *answered) {
  VHID_REQUEST request;
  VHID_ANSWER reply;
  IO_STATUS_BLOCK io;
  HANDLE pipe;
  NTSTATUS status;
  if (answered) *answered = 0;
  if (length > VHID_MAX_REPORT || capacity > VHID_MAX_REPORT) return STATUS_INVALID_PARAMETER;
  RtlZeroMemory(&request, sizeof request);
  request.magic = VHID_MAGIC;
  request.kind = kind;
  request.reportId = reportId;
  request.length = length;
  request.capacity = capacity;
  RtlCopyMemory(request.key, d->key, sizeof request.key);
  if (length) RtlCopyMemory(request.data, data, length);
  status = OpenPipe(&pipe);
  if (!NT_SUCCESS(status)) return STATUS_DEVICE_NOT_CONNECTED;
  status = ZwWriteFile(pipe, NULL, NULL, NULL, &io, &request, VHID_REQUEST_HEADER + length, NULL, NULL);
  if (NT_SUCCESS(status)) status = ReadAll(pipe, &reply, VHID_ANSWER_HEADER);
  if (NT_SUCCESS(status) && (reply.magic != VHID_MAGIC || reply.length > capacity)) status = STATUS_DEVICE_PROTOCOL_ERROR;
  if (NT_SUCCESS(status) && reply.length) status = ReadAll(pipe, answer, reply.length);
  ZwClose(pipe);
  if (!NT_SUCCESS(status)) return STATUS_DEVICE_NOT_CONNECTED;
  if (answered) *answered = reply.length;
  return (NTSTATUS)reply.status;
}

/* ---- HID requests ------------------------------------------------------------------------ */

static NTSTATUS Transfer(PDEVICE_OBJECT fdo, PIRP irp, ULONG code) {
  VHID_DEVICE *d = Device(fdo);
  HID_XFER_PACKET *packet = (HID_XFER_PACKET *)irp->UserBuffer;
  ULONG answered = 0;
  NTSTATUS status;
  if (!packet || !packet->reportBuffer) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
  switch (code) {
    case IOCTL_HID_GET_FEATURE:
      status = AskHost(d, VHID_GET_FEATURE, packet->reportId, packet->reportBuffer, packet->reportBufferLen,
                       packet->reportBuffer, packet->reportBufferLen, &answered);
      return Complete(irp, status, NT_SUCCESS(status) ? answered : 0);
    case IOCTL_HID_GET_INPUT_REPORT:
      status = AskHost(d, VHID_GET_INPUT, packet->reportId, packet->reportBuffer, packet->reportBufferLen,
                       packet->reportBuffer, packet->reportBufferLen, &answered);
      return Complete(irp, status, NT_SUCCESS(status) ? answered : 0);
    case IOCTL_HID_SET_FEATURE:
      status = AskHost(d, VHID_SET_FEATURE, packet->reportId, packet->reportBuffer, packet->reportBufferLen, NULL, 0, NULL);
      return Complete(irp, status, NT_SUCCESS(status) ? packet->reportBufferLen : 0);
    case IOCTL_HID_SET_OUTPUT_REPORT:
      status = AskHost(d, VHID_SET_OUTPUT, packet->reportId, packet->reportBuffer, packet->reportBufferLen, NULL, 0, NULL);
      return Complete(irp, status, NT_SUCCESS(status) ? packet->reportBufferLen : 0);
    default: /* VHID_WRITE_REPORT */
      status = AskHost(d, VHID_WRITE, packet->reportId, packet->reportBuffer, packet->reportBufferLen, NULL, 0, NULL);
      return Complete(irp, status, NT_SUCCESS(status) ? packet->reportBufferLen : 0);
  }
}

static NTSTATUS NTAPI InternalControl(PDEVICE_OBJECT fdo, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  const ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
  VHID_DEVICE *d = Device(fdo);
  if (d->removed) return Complete(irp, STATUS_DELETE_PENDING, 0);
  switch (code) {
    case VHID_GET_DEVICE_DESCRIPTOR: {
      VHID_DESCRIPTOR descriptor;
      if (outLength < sizeof descriptor) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      descriptor.bLength = sizeof descriptor;
      descriptor.bDescriptorType = 0x21;
      descriptor.bcdHID = 0x0111;
      descriptor.bCountry = 0;
      descriptor.bNumDescriptors = 1;
      descriptor.bReportType = 0x22;
      descriptor.wReportLength = (USHORT)d->descriptorLength;
      RtlCopyMemory(irp->UserBuffer, &descriptor, sizeof descriptor);
      return Complete(irp, STATUS_SUCCESS, sizeof descriptor);
    }
    case VHID_GET_REPORT_DESCRIPTOR:
      if (outLength < d->descriptorLength) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      RtlCopyMemory(irp->UserBuffer, d->descriptor, d->descriptorLength);
      return Complete(irp, STATUS_SUCCESS, d->descriptorLength);
    case VHID_GET_DEVICE_ATTRIBUTES: {
      VHID_DEVICE_ATTRIBUTES attributes;
      if (outLength < sizeof attributes) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      RtlZeroMemory(&attributes, sizeof attributes);
      attributes.Size = sizeof attributes;
      attributes.VendorID = d->vid;
      attributes.ProductID = d->pid;
      attributes.VersionNumber = d->version;
      RtlCopyMemory(irp->UserBuffer, &attributes, sizeof attributes);
      return Complete(irp, STATUS_SUCCESS, sizeof attributes);
    }
    case VHID_GET_STRING: {
      /* Every string the class driver asks for is answered with the product string: how Wine
       * passes the string ID could not be told apart reliably, and only the product is read. */
      const ULONG id = (ULONG)(ULONG_PTR)stack->Parameters.DeviceIoControl.Type3InputBuffer & 0xFFFF;
      ULONG bytes = 0;
      if (id == VHID_STRING_ID_IMANUFACTURER || id == VHID_STRING_ID_ISERIALNUMBER || !d->product[0])
        return Complete(irp, STATUS_INVALID_PARAMETER, 0);
      while (d->product[bytes / sizeof(WCHAR)]) bytes += sizeof(WCHAR);
      bytes += sizeof(WCHAR);
      if (outLength < bytes) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      RtlCopyMemory(irp->UserBuffer, d->product, bytes);
      return Complete(irp, STATUS_SUCCESS, bytes);
    }
    case VHID_READ_REPORT: {
      ULONG answered = 0;
      /* A collection without input reports never has any: the read waits for the removal. */
      if (!outLength || outLength > VHID_MAX_REPORT) {
        KeWaitForSingleObject(&d->gone, Executive, KernelMode, FALSE, NULL);
        return Complete(irp, STATUS_DELETE_PENDING, 0);
      }
      /* Waits in the host until the device has input: this comes from the class driver's
       * reading thread, not from the dispatch loop. */
      NTSTATUS status = AskHost(d, VHID_READ, 0, NULL, 0, (UCHAR *)irp->UserBuffer, outLength, &answered);
      if (d->removed) status = STATUS_DELETE_PENDING;
      if (!NT_SUCCESS(status) && !d->removed) {
        /* No host, or the device is gone from it: the class driver asks again at once. */
        LARGE_INTEGER pause;
        pause.QuadPart = -10 * 1000 * 100;
        KeDelayExecutionThread(KernelMode, FALSE, &pause);
      }
      return Complete(irp, status, NT_SUCCESS(status) ? answered : 0);
    }
    case VHID_WRITE_REPORT:
    case IOCTL_HID_GET_FEATURE:
    case IOCTL_HID_SET_FEATURE:
    case IOCTL_HID_GET_INPUT_REPORT:
    case IOCTL_HID_SET_OUTPUT_REPORT: return Transfer(fdo, irp, code);
    case VHID_ACTIVATE_DEVICE:
    case VHID_DEACTIVATE_DEVICE: return Complete(irp, STATUS_SUCCESS, 0);
    default: return Complete(irp, STATUS_NOT_SUPPORTED, 0);
  }
}

/* ---- plug and play ----------------------------------------------------------------------- */

static NTSTATUS NTAPI StartCompleted(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
  (void)device;
  (void)irp;
  KeSetEvent((PKEVENT)context, IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

static NTSTATUS NTAPI Pnp(PDEVICE_OBJECT fdo, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  VHID_DEVICE *d = Device(fdo);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      KEVENT event;
      NTSTATUS status;
      KeInitializeEvent(&event, NotificationEvent, FALSE);
      IoCopyCurrentIrpStackLocationToNext(irp);
      IoSetCompletionRoutine(irp, StartCompleted, &event, TRUE, TRUE, TRUE);
      if (IoCallDriver(Lower(fdo), irp) == STATUS_PENDING) KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, NULL);
      status = irp->IoStatus.Status;
      if (NT_SUCCESS(status)) status = ReadSettings(fdo);
      if (NT_SUCCESS(status) && d->usbDevice && !d->usbLink.Buffer) {
        static const GUID usbDevice = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
        PDEVICE_OBJECT pdo = ((VHID_DEVICE_EXTENSION *)fdo->DeviceExtension)->PhysicalDeviceObject;
        /* No reference string: Wine makes the interface's link by its name, which must not
         * reach below it. */
        if (NT_SUCCESS(IoRegisterDeviceInterface(pdo, &usbDevice, NULL, &d->usbLink)))
          IoSetDeviceInterfaceState(&d->usbLink, TRUE);
      }
      return Complete(irp, status, 0);
    }
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_REMOVE_DEVICE:
    case IRP_MN_STOP_DEVICE:
      InterlockedExchange(&d->removed, 1);
      KeSetEvent(&d->gone, IO_NO_INCREMENT, FALSE);
      if (d->usbLink.Buffer) {
        IoSetDeviceInterfaceState(&d->usbLink, FALSE);
        RtlFreeUnicodeString(&d->usbLink);
        d->usbLink.Buffer = NULL;
      }
      __attribute__((fallthrough)); /* the bus below sees it too */
    default:
      IoSkipCurrentIrpStackLocation(irp);
      return IoCallDriver(Lower(fdo), irp);
  }
}

static NTSTATUS NTAPI Power(PDEVICE_OBJECT fdo, PIRP irp) {
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(Lower(fdo), irp);
}

static NTSTATUS NTAPI AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT fdo) {
  (void)driver;
  RtlZeroMemory(Device(fdo), sizeof(VHID_DEVICE));
  KeInitializeEvent(&Device(fdo)->gone, NotificationEvent, FALSE);
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

static VOID NTAPI Unload(PDRIVER_OBJECT driver) { (void)driver; }

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  VHID_MINIDRIVER_REGISTRATION registration;
  driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = InternalControl;
  driver->MajorFunction[IRP_MJ_PNP] = Pnp;
  driver->MajorFunction[IRP_MJ_POWER] = Power;
  driver->DriverExtension->AddDevice = AddDevice;
  driver->DriverUnload = Unload;
  RtlZeroMemory(&registration, sizeof registration);
  registration.Revision = 1;
  registration.DriverObject = driver;
  registration.RegistryPath = registryPath;
  registration.DeviceExtensionSize = sizeof(VHID_DEVICE);
  registration.DevicesArePolled = FALSE;
  return HidRegisterMinidriver(&registration);
}
