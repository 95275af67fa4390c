/* What the virtual HID driver and its device host say to each other over the host's pipe: one
 * request, one answer, per connection. Shared by the C driver and the C++ host. */
#ifndef VHID_PROTOCOL_H
#define VHID_PROTOCOL_H

#define VHID_PIPE_NT_NAME L"\\??\\pipe\\VundroVirtualHid"
#define VHID_PIPE_NAME L"\\\\.\\pipe\\VundroVirtualHid"
#define VHID_MAGIC 0x44494856u /* "VHID" */
#define VHID_KEY_CHARS 48
#define VHID_PRODUCT_CHARS 128
#define VHID_MAX_REPORT 1024

enum {
  VHID_GET_FEATURE = 1,
  VHID_SET_FEATURE = 2,
  VHID_WRITE = 3,
  VHID_SET_OUTPUT = 4,
  VHID_GET_INPUT = 5,
  VHID_READ = 6
};

typedef struct {
  unsigned int magic;
  unsigned int kind;
  unsigned int reportId;
  unsigned int length;   /* bytes of data that follow */
  unsigned int capacity; /* bytes the answer may have */
  unsigned short key[VHID_KEY_CHARS]; /* "Device3/1": the emulation file's section and interface */
  unsigned char data[VHID_MAX_REPORT];
} VHID_REQUEST;

typedef struct {
  unsigned int magic;
  int status; /* an NTSTATUS */
  unsigned int length;
  unsigned char data[VHID_MAX_REPORT];
} VHID_ANSWER;

#define VHID_REQUEST_HEADER (5 * 4 + VHID_KEY_CHARS * 2)
#define VHID_ANSWER_HEADER (3 * 4)

#endif
