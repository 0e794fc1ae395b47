// NetBIOS control blocks: the three commands a driver uses to read its host's adapter addresses (enumerate,
// reset, adapter status). Adapters are the host's network interfaces with a 6-byte hardware address, loopback
// left out; an adapter's number is its interface index.
#pragma once

#include "win/types.h"

#define NCBNAMSZ 16
#define MAX_LANA 254

#define NCBRESET 0x32
#define NCBASTAT 0x33
#define NCBENUM 0x37

#define NRC_GOODRET 0x00
#define NRC_BUFLEN 0x01
#define NRC_ILLCMD 0x03
#define NRC_BRIDGE 0x23
#define NRC_ENVNOTDEF 0x34
#define NRC_PENDING 0xff

typedef struct _NCB {
  UCHAR ncb_command;
  UCHAR ncb_retcode;
  UCHAR ncb_lsn;
  UCHAR ncb_num;
  PUCHAR ncb_buffer;
  WORD ncb_length;
  UCHAR ncb_callname[NCBNAMSZ];
  UCHAR ncb_name[NCBNAMSZ];
  UCHAR ncb_rto;
  UCHAR ncb_sto;
  void(CALLBACK *ncb_post)(struct _NCB *);
  UCHAR ncb_lana_num;
  UCHAR ncb_cmd_cplt;
  UCHAR ncb_reserve[18];
  HANDLE ncb_event;
} NCB, *PNCB;
static_assert(sizeof(NCB) == 96);

typedef struct _LANA_ENUM {
  UCHAR length;
  UCHAR lana[MAX_LANA + 1];
} LANA_ENUM, *PLANA_ENUM;
static_assert(sizeof(LANA_ENUM) == 256);

// The head of an adapter-status answer; only the address is filled, the counters stay zero.
typedef struct _ADAPTER_STATUS {
  UCHAR adapter_address[6];
  UCHAR rev_major;
  UCHAR reserved0;
  UCHAR adapter_type;
  UCHAR rev_minor;
  WORD duration;
  WORD frmr_recv, frmr_xmit, iframe_recv_err, xmit_aborts;
  DWORD xmit_success, recv_success;
  WORD iframe_xmit_err, recv_buff_unavail, t1_timeouts, ti_timeouts;
  DWORD reserved1;
  WORD free_ncbs, max_cfg_ncbs, max_ncbs, xmit_buf_unavail, max_dgram_size, pending_sess, max_cfg_sess, max_sess,
      max_sess_pkt_size, name_count;
} ADAPTER_STATUS, *PADAPTER_STATUS;
static_assert(sizeof(ADAPTER_STATUS) == 60);

QVAPI UCHAR WINAPI Netbios(PNCB pncb);
