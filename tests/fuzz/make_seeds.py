#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the shipped files (run from the repository
root; the output is committed under tests/fuzz/corpus/<target>/)."""
import glob, os, re, struct

P = 'assets/program/'
OUT = 'tests/fuzz/corpus/'

def seed(target, name, data):
    os.makedirs(OUT + target, exist_ok=True)
    with open(OUT + target + '/' + name, 'wb') as f:
        f.write(data)

def read(path):
    with open(path, 'rb') as f:
        return f.read()

defs = sorted(glob.glob(P + 'Dev/*/*/*.ini'))
family = {'ms': 0, 'kb': 1, 'fan': 2, 'headset': 3}
cfg = read(P + 'cfg.ini')
demo = read(P + 'demo/emulation.ini')

seed('fuzz_ini', 'lookups-cfg', b'\0' + cfg)
seed('fuzz_ini', 'config-cfg', b'\1' + cfg)
seed('fuzz_ini', 'lookups-emulation', b'\0' + demo)
seed('fuzz_ini', 'lookups-utf16', b'\0' + b'\xff\xfe' + '[OPT]\r\nTitle="Vundro"\r\n'.encode('utf-16-le'))
seed('fuzz_ini', 'lookups-definition', b'\0' + read(P + 'Dev/ms/VM200/VM200.ini'))

ids = set()
for d in defs:
    kind = d.split('/')[-3]
    model = os.path.basename(d)[:-4]
    seed('fuzz_definition', model, bytes([family[kind]]) + read(d))
    m = re.search(rb'^DevNo=([0-9A-Fa-f]+),([0-9A-Fa-f]+)', read(d), re.M)
    if m:
        ids.add((m.group(1).decode(), m.group(2).decode()))

seed('fuzz_profiles', 'whole', b'\0')
seed('fuzz_profiles', 'patched-name', b'\0' + struct.pack('<IB', 528, 4) + b'\x41\0\x42\0')
seed('fuzz_profiles', 'patched-mode', b'\0' + struct.pack('<IB', 568 + 92, 4) + b'\x07\0\0\0')
seed('fuzz_profiles', 'whole-dumped', b'\x08')
seed('fuzz_profiles', 'cut', b'\4' + struct.pack('<I', 1000))
seed('fuzz_profiles', 'raw-short', b'\2' + b'\0' * 64)
seed('fuzz_profiles', 'curid', b'\1' + struct.pack('<I', 0x1002))

for name in ('text.xml', 'Text/en/text.xml', 'Text/de/text.xml'):
    seed('fuzz_text_xml', name.replace('/', '-'), read(P + name))

def skin(title, offset=32):
    f = bytearray(offset + len(title))
    f[0:4] = b'VSKN'
    f[4] = offset
    f[20] = len(title)
    for i, c in enumerate(title):
        f[offset + i] = ((c << 3) | (c >> 5)) & 0xFF
    return bytes(f)

title = re.search(rb'^Title=(.*)$', cfg, re.M).group(1).strip()
seed('fuzz_skin_title', 'shipped', skin(title))
seed('fuzz_skin_title', 'other', skin(b'Other', 100))

seed('fuzz_emulation_file', 'demo', demo)
seed('fuzz_emulation_file', 'faults', b'[Emulation]\nStateFile=s.txt\n[Device1]\nDefinition=Dev/ms/VM300/VM300.ini\n'
     b'NoAnswer=1\nFailAfterReports=3\n[Device2]\nDefinition=Dev/kb/VK100/VK100.ini\nPlugged=0\n'
     b'[Events]\n1=plug Device2\n')

for vid, pid in sorted(ids):
    path = '\\\\?\\USB#VID_%s&PID_%s#6&1a2b3c4d&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}' % (vid, pid)
    seed('fuzz_device_change', 'arrival-%s-%s' % (vid, pid), b'\0' + path.encode())
    seed('fuzz_device_change', 'removal-%s-%s' % (vid, pid), b'\1' + path.encode())

seed('fuzz_config_lists', 'ints', b'\0\x08' + b'1,2, 3 ,4')
seed('fuzz_config_lists', 'hex-bytes', b'\x05\x10' + b'3A2D,5014,0,FF')
seed('fuzz_config_lists', 'rect', b'\x02\0' + b'160,80,1115,568')
seed('fuzz_config_lists', 'point', b'\x03\0' + b'991,8')

for i in range(8):
    seed('fuzz_device_answers', 'model-%d' % i, bytes([i]))
    seed('fuzz_device_answers', 'model-%d-thread' % i, bytes([i]) + b'\0' * 8 + b'\1\1')
