select f(g(a, b), c) as x from ((t1 join t2 on t1.x = t2.x), t3) -- c
 where /* w */ k = 1