#!/usr/bin/env python3
# The file operations a controller double's time-stamped log shows (walk_lib.sh writes it):
# time, operation, file or handle; runs of directory reads and chunk writes counted.
# usage: walk_fsops.py <log> [from time] [to time]
import sys
N={4:'FORMAT',8:'FORMAT-END',9:'OPEN',10:'CLOSE',13:'SIZE',14:'OPEN-SIZE',17:'DELETE',23:'INFO',24:'DIR',25:'WRITE',26:'READ'}
t0=float(sys.argv[2]) if len(sys.argv)>2 else 0
t1=float(sys.argv[3]) if len(sys.argv)>3 else 1e18
rows=[]
for line in open(sys.argv[1]):
    w=line.split()
    if len(w)<8 or w[4]!='135' or not (t0<=float(w[0])<=t1): continue
    d=bytes(int(x,16) for x in w[6:])
    if d[0]==1:
        sub=d[1]; name=''
        if sub==9: name='%s mode %d'%(d[6:54].split(b'\0')[0].decode('latin1'), d[3])
        elif sub in (13,14,17): name=d[3:51].split(b'\0')[0].decode('latin1')
        elif sub in (10,25,26): name='h%d'%d[3] if len(d)>3 else ''
        rows.append((w[0],N.get(sub,str(sub)),name))
    elif w[-1]=='02' or len(d)==3: pass
out=[];prev=None;n=0
for r in rows:
    if prev and r[1:]==prev[1:] and r[1] in ('WRITE','DIR','READ'): n+=1; continue
    if prev: out.append('%s %s %s%s'%(prev[0],prev[1],prev[2],' x%d'%(n+1) if n else ''))
    prev=r;n=0
if prev: out.append('%s %s %s%s'%(prev[0],prev[1],prev[2],' x%d'%(n+1) if n else ''))
print('\n'.join(out))
