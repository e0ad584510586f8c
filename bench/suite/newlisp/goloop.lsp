; No GO in this dialect: its own loop form, with the same work per turn
(define (count-turns n)
  (let ((k 0))
    (until (= n 0) (setq n (- n 1)) (setq k (+ k 1)))
    k))
(println (if (= (count-turns 3000000) 3000000) "BENCH-OK" "BENCH-FAIL"))
(exit)
